/**
 * One class through the tool, the same on every route: the jar and folder
 * engine, the Java agent and the JDK image each give
 * {@link org.tolvarin.wrapper.step.ClassStep} the class's bytes and get a
 * {@link org.tolvarin.wrapper.step.StepResult} back, and only decide what to
 * do with it.
 */
package org.tolvarin.wrapper.step;
