package org.tolvarin.wrapper.runtime;

/** Placeholder: the MBean. */
final class NativeCallsBean {
    private NativeCallsBean() {}

    static void register() {}
}
