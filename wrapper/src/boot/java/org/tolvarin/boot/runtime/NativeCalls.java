package org.tolvarin.boot.runtime;

/**
 * What the hook calls of the runtime beside it, declared here only so that
 * the hook compiles: the tool puts no class of this package into an image,
 * but moves the hook's references to it onto the runtime's classes there
 * (in the hook's package, under the prefix), so that the hook calls them
 * directly: by reflection, each first call at boot would cost the VM more
 * than the rest of the hand-over.
 */
public final class NativeCalls {
    private NativeCalls() {}

    /**
     * The runtime's registry found or made, keeping the adopter.
     *
     * @param adopter what registers the JDK's classes not yet registered
     */
    public static void jdkImage(Runnable adopter) {
        throw new UnsupportedOperationException();
    }

    /**
     * Classes of the image registered with the runtime, with their counters.
     *
     * @param origins      their modules
     * @param owners       their binary names
     * @param fingerprints the fingerprints of their class files
     * @param methods      their wrapped natives
     * @param counters     their counters, as the hook keeps them
     */
    public static void adopt(String[] origins, String[] owners, String[] fingerprints, String[] methods,
                             long[][] counters) {
        throw new UnsupportedOperationException();
    }
}
