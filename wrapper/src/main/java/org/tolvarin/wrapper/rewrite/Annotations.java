package org.tolvarin.wrapper.rewrite;

import org.tolvarin.wrapper.rewrite.ClassLayout.Refused;

/** Walks the annotations of a class file (JVMS 4.7.16) to find where one ends: nothing of them is decoded. */
final class Annotations {
    private Annotations() {}

    /** Where the annotation at `at` ends. */
    static int skipAnnotation(byte[] b, int at) {
        int pairs = Bytes.u2(b, at + 2);
        at += 4;
        for (int i = 0; i < pairs; ++i) at = skipValue(b, at + 2);
        return at;
    }

    private static int skipValue(byte[] b, int at) {
        int tag = Bytes.u1(b, at++);
        switch (tag) {
            case 'B': case 'C': case 'D': case 'F': case 'I': case 'J': case 'S': case 'Z': case 's': case 'c':
                return at + 2;
            case 'e':
                return at + 4;
            case '@':
                return skipAnnotation(b, at);
            case '[':
                int values = Bytes.u2(b, at);
                at += 2;
                for (int i = 0; i < values; ++i) at = skipValue(b, at);
                return at;
            default:
                throw new Refused("an annotation has an element of tag " + tag);
        }
    }
}
