package org.tolvarin.wrapper.rewrite;

import java.util.HashMap;
import java.util.Map;

/**
 * The constants a rewrite adds, after the class's own, which keep their
 * indices: so that nothing the class holds moves. Each is added once; the
 * class's own are not searched (that would decode every text of the pool
 * for a saving of a few dozen entries).
 */
final class NewConstants {
    private static final int UTF8 = 1, INTEGER = 3, LONG = 5, CLASS = 7, STRING = 8, FIELD = 9, METHOD = 10,
        NAME_AND_TYPE = 12;
    /** The most entries a constant pool holds (its count is a u2, one more than its entries). */
    static final int LIMIT = 0xFFFF;

    private final Bytes entries = new Bytes(1024);
    private final Map<String, Integer> added = new HashMap<>();
    private int next;

    /** Constants after the `count` - 1 of a class's own. */
    NewConstants(int count) {
        next = count;
    }

    /** The pool's new count: the class's own and the new ones. */
    int count() {
        return next;
    }

    Bytes bytes() {
        return entries;
    }

    int utf8(String text) {
        String key = UTF8 + "/" + text;
        Integer index = added.get(key);
        if (index != null) return index;
        entries.u1(UTF8).utf8(text);
        return add(key, 1);
    }

    int classRef(String internalName) {
        return ref(CLASS, internalName, utf8(internalName), -1);
    }

    int string(String text) {
        return ref(STRING, text, utf8(text), -1);
    }

    int integer(int value) {
        String key = INTEGER + "/" + value;
        Integer index = added.get(key);
        if (index != null) return index;
        entries.u1(INTEGER).u4(value);
        return add(key, 1);
    }

    int longValue(long value) {
        String key = LONG + "/" + value;
        Integer index = added.get(key);
        if (index != null) return index;
        entries.u1(LONG).u4((int) (value >>> 32)).u4((int) value);
        return add(key, 2);
    }

    int nameAndType(int name, int descriptor) {
        return ref(NAME_AND_TYPE, name + ":" + descriptor, name, descriptor);
    }

    int field(int owner, String name, String descriptor) {
        int nameAndType = nameAndType(utf8(name), utf8(descriptor));
        return ref(FIELD, owner + "." + nameAndType, owner, nameAndType);
    }

    int method(int owner, int name, int descriptor) {
        int nameAndType = nameAndType(name, descriptor);
        return ref(METHOD, owner + "." + nameAndType, owner, nameAndType);
    }

    int method(String owner, String name, String descriptor) {
        return method(classRef(owner), utf8(name), utf8(descriptor));
    }

    /** An entry of one or two indices, told apart from the others of its tag by `key`; each key starts with its tag. */
    private int ref(int tag, String key, int first, int second) {
        String tagged = tag + "/" + key;
        Integer index = added.get(tagged);
        if (index != null) return index;
        entries.u1(tag).u2(first);
        if (second >= 0) entries.u2(second);
        return add(tagged, 1);
    }

    private int add(String key, int slots) {
        int index = next;
        next += slots;
        // Past the limit the indices no longer fit: the rewrite is refused once all are added.
        added.put(key, index);
        return index;
    }
}
