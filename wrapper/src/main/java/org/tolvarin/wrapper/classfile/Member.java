package org.tolvarin.wrapper.classfile;

/**
 * A field or method of a class file.
 *
 * @param access     its access flags
 * @param name       its name
 * @param descriptor its descriptor
 */
public record Member(int access, String name, String descriptor) {}
