package org.tolvarin.wrapper.common;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The running release, as java.specification.version spells it on each release. */
class JavaReleaseTest {
    @ParameterizedTest
    @CsvSource({"1.8, 8", "9, 9", "11, 11", "17, 17", "25, 25", "1.7, 7", "'', 0", "x, 0"})
    void eachReleasesSpelling(String version, int release) {
        assertEquals(release, JavaRelease.parse(version));
    }
}
