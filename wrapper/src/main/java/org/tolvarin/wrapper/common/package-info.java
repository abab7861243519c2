/**
 * What the tool's routes share below the per-class step: how a failure is
 * worded ({@link org.tolvarin.wrapper.common.Messages}), the tool's own class
 * files that go into outputs, and the removal of a work tree.
 */
package org.tolvarin.wrapper.common;
