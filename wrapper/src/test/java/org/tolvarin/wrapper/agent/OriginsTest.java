package org.tolvarin.wrapper.agent;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;

import java.net.URL;
import java.security.CodeSource;
import java.security.ProtectionDomain;
import java.security.cert.Certificate;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** What the report names a class's block by at load time, from its code source's location. */
class OriginsTest {
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "file:/usr/share/java/zstd-jni.jar|zstd-jni.jar",
        "file:/home/u/app/classes/|classes",
        "file:/home/u/my%20lib%20%C3%BC.jar|my lib ü.jar",
        "jar:file:/home/u/app.jar!/|app.jar",
        // A web application's jars and classes, named from its folder on: two applications apart.
        "file:/var/lib/tomcat10/webapps/shop/WEB-INF/lib/zstd-jni.jar|shop/WEB-INF/lib/zstd-jni.jar",
        "file:/var/lib/tomcat10/webapps/blog/WEB-INF/lib/zstd-jni.jar|blog/WEB-INF/lib/zstd-jni.jar",
        "file:/var/lib/tomcat10/webapps/shop/WEB-INF/classes/|shop/WEB-INF/classes",
        "file:/var/lib/tomcat10/webapps/ROOT/WEB-INF/lib/a%20b.jar|ROOT/WEB-INF/lib/a b.jar",
        // No application's folder before it: the file's name alone.
        "file:/WEB-INF/lib/x.jar|x.jar",
    })
    void aLocationIsNamedByItsFileOrFromItsApplicationOn(String location, String origin) throws Exception {
        assertEquals(origin, Origins.named(new URL(location)));
    }

    @Test
    void noLocationIsTheUnnamedModule() {
        assertEquals("the unnamed module", Origins.named(null));
        assertEquals("the unnamed module", new Origins().of(null));
    }

    @Test
    void theLastDomainsOriginIsKeptForItsNextClass() throws Exception {
        Origins origins = new Origins();
        ProtectionDomain shop = domain("file:/w/shop/WEB-INF/lib/z.jar"), blog = domain("file:/w/blog/WEB-INF/lib/z.jar");
        String first = origins.of(shop);
        assertEquals("shop/WEB-INF/lib/z.jar", first);
        assertSame(first, origins.of(shop));
        assertEquals("blog/WEB-INF/lib/z.jar", origins.of(blog));
        assertEquals("shop/WEB-INF/lib/z.jar", origins.of(shop));
    }

    private static ProtectionDomain domain(String location) throws Exception {
        return new ProtectionDomain(new CodeSource(new URL(location), (Certificate[]) null), null);
    }
}
