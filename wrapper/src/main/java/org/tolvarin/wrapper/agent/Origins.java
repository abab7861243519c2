package org.tolvarin.wrapper.agent;

import java.lang.ref.WeakReference;
import java.net.URISyntaxException;
import java.net.URL;
import java.security.CodeSource;
import java.security.ProtectionDomain;

/**
 * What the report names a class's block by at load time: its jar or folder,
 * by its file name; inside a web application ({@code WEB-INF}) with the
 * application's folder before it ({@code shop/WEB-INF/lib/zstd-jni.jar}), so
 * that two applications that carry the same jar are counted apart.
 *
 * <p>The last protection domain and its origin are kept, since a jar's
 * classes share one and a location's URI is then parsed once; the domain
 * only weakly, since it holds its class loader, and a web application's
 * loader must go when the application is undeployed.
 */
final class Origins {
    /** The folder of a web application's own classes and jars. */
    private static final String WEB_INF = "/WEB-INF/";

    /** The last domain, weakly, and its origin: one value, read at once by any thread. */
    private volatile Last last;

    private static final class Last extends WeakReference<ProtectionDomain> {
        final String origin;

        Last(ProtectionDomain domain, String origin) {
            super(domain);
            this.origin = origin;
        }
    }

    /** The origin of a class of this protection domain (null: none). */
    String of(ProtectionDomain domain) {
        Last known = last;
        if (known != null && domain != null && known.get() == domain) return known.origin;
        String origin = named(location(domain));
        last = new Last(domain, origin);
        return origin;
    }

    /** Where a class comes from: its code source's location, or null. */
    static URL location(ProtectionDomain domain) {
        CodeSource source = domain == null ? null : domain.getCodeSource();
        return source == null ? null : source.getLocation();
    }

    /**
     * A location's name in the report: its last part (decoded: a space, not
     * %20), or from the web application's folder on where it lies in one.
     */
    static String named(URL location) {
        if (location == null) return "the unnamed module";
        String path = location.getPath();
        try {
            String decoded = location.toURI().getPath();
            if (decoded != null) path = decoded;
        } catch (URISyntaxException e) {
            // Not a URI: as it is.
        }
        if (path.endsWith("!/")) path = path.substring(0, path.length() - 2);  // a jar: URL's entry of its root
        if (path.endsWith("/")) path = path.substring(0, path.length() - 1);
        int webInf = path.lastIndexOf(WEB_INF);
        int application = webInf <= 0 ? -1 : path.lastIndexOf('/', webInf - 1);
        return webInf > 0 ? path.substring(application + 1) : path.substring(path.lastIndexOf('/') + 1);
    }
}
