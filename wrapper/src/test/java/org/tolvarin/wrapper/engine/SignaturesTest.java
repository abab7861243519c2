package org.tolvarin.wrapper.engine;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class SignaturesTest {
    @ParameterizedTest(name = "{0}: {1}")
    @CsvSource({
        "META-INF/FIXTURE.SF,        true",
        "META-INF/FIXTURE.RSA,       true",
        "META-INF/FIXTURE.DSA,       true",
        "META-INF/FIXTURE.EC,        true",
        "META-INF/SIG-FIXTURE,       true",
        "meta-inf/fixture.sf,        true",
        "META-INF/MANIFEST.MF,       false",
        "META-INF/LICENSE,           false",
        "META-INF/sub/FIXTURE.SF,    false",
        "META-INF/versions/9/A.SF,   false",
        "FIXTURE.SF,                 false",
        "org/example/A.RSA,          false",
        "META-INF/,                  false",
    })
    void signatureFiles(String entry, boolean signature) {
        assertEquals(signature, Signatures.isSignature(entry));
    }
}
