package org.tolvarin.wrapper;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class PatternsTest {
    @ParameterizedTest(name = "{0} covers {1}: {2}")
    @CsvSource({
        // A class, with its nested classes, and nothing else.
        "com.example.Direct,       com/example/Direct,          true",
        "com.example.Direct,       com/example/Direct$Inner,    true",
        "com.example.Direct,       com/example/Direct$A$B,      true",
        "com.example.Direct,       com/example/DirectX,         false",
        "com.example.Direct,       com/example/Direct/Sub,      false",
        "com.example.Direct$Inner, com/example/Direct$Inner,    true",
        "com.example.Direct$Inner, com/example/Direct,          false",
        // A package's own classes.
        "com.example.*,            com/example/A,               true",
        "com.example.*,            com/example/A$B,             true",
        "com.example.*,            com/example/sub/A,           false",
        "com.example.*,            com/examples/A,              false",
        "com.example.*,            com/example,                 false",
        // A package and its subpackages.
        "com.example.**,           com/example/A,               true",
        "com.example.**,           com/example/sub/deeper/A,    true",
        "com.example.**,           com/examples/A,              false",
        "com.example.**,           com/example,                 false",
        // The unnamed package's class.
        "Ids,                      Ids,                         true",
        "Ids,                      org/Ids,                     false",
    })
    void coverage(String pattern, String internalName, boolean covered) {
        assertEquals(covered, ClassPattern.covers(pattern, internalName));
    }

    @ParameterizedTest(name = "{0}: {1}")
    @CsvSource({
        "com.example.Direct, true",
        "Direct$Inner,       true",
        "com.example.*,      true",
        "com.example.**,     true",
        "com.Ärger.x,        true",
        "com.example.***,    false",
        "com.*.example,      false",
        ".com.example,       false",
        "com/example/A,      false",
        "com.example.A;,     false",
        "*,                  false",
        // An empty part names no class.
        "odd.,               false",
        "a..b,               false",
        "a..*,               false",
        "a.b.,               false",
    })
    void wellFormed(String pattern, boolean formed) {
        assertEquals(formed, ClassPattern.isWellFormed(pattern));
    }
}
