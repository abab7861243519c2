package org.tolvarin.wrapper;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.InputStream;
import java.io.ObjectStreamClass;
import java.io.Serializable;
import java.util.List;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;
import org.tolvarin.wrapper.classfile.ClassInfo;
import org.tolvarin.wrapper.classfile.SerialVersionUid;

/** The default serialVersionUID from the class file alone, against what serialization computes. */
class SerialVersionUidTest {
    static byte[] classFile(Class<?> type) throws Exception {
        String name = type.getName();
        try (InputStream in = type.getResourceAsStream(name.substring(name.lastIndexOf('.') + 1) + ".class")) {
            return in.readAllBytes();
        }
    }

    static Stream<Class<?>> shapes() throws ClassNotFoundException {
        return Stream.of(
            SerialShapes.Plain.class, SerialShapes.Statics.class, SerialShapes.Abstract.class,
            SerialShapes.WithMethods.class, SerialShapes.EmptyInterface.class, SerialShapes.Constructors.class,
            SerialShapes.Methods.class, Class.forName(SerialShapes.class.getName() + "$PrivateNested"),
            SerialShapes.ProtectedNested.class, SerialShapes.Inner.class, SerialShapes.Lambdas.class,
            SerialShapes.Nested.Deeper.class, SerialTopLevel.class, SerialShapes.Subclass.class);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("shapes")
    void sameAsSerialization(Class<?> shape) throws Exception {
        ClassInfo info = ClassInfo.read(classFile(shape));
        assertFalse(info.declaresSerialVersionUid());
        assertEquals(ObjectStreamClass.lookup(shape).getSerialVersionUID(), SerialVersionUid.of(info));
    }

    @Test
    void aDeclaredOneIsSeen() throws Exception {
        assertTrue(ClassInfo.read(classFile(SerialShapes.Declared.class)).declaresSerialVersionUid());
        // An instance field of that name is no serialVersionUID.
        assertFalse(ClassInfo.read(classFile(SerialShapes.InstanceField.class)).declaresSerialVersionUid());
    }
}

/** A top-level class that is not public. */
class SerialTopLevel implements Serializable {
    String name;
    List<String> parts;

    native void touch();
}

@SuppressWarnings({"serial", "unused"})
final class SerialShapes {
    private SerialShapes() {}

    static class Plain implements Serializable {
        int a;
    }

    public static final class Statics implements Serializable {
        static int counter = Integer.getInteger("never.set", 3);
        private static int hidden;
        private transient int notSerialized;
        private int kept;
        protected long q;
        public String s;
        static final int CONSTANT = 1;
    }

    abstract static class Abstract implements Cloneable, Serializable, Comparable<Object> {
        abstract void run();
    }

    interface WithMethods extends Serializable {
        void a();
    }

    interface EmptyInterface extends Serializable {}

    static class Constructors implements Serializable {
        Constructors() {}

        public Constructors(int a) {}

        protected Constructors(String s) {}

        private Constructors(long l) {}
    }

    static class Methods implements Serializable {
        public synchronized void a() {}

        static native int n(int x);

        native String[] m(Object o, long l, double d);

        private void hidden() {}

        protected strictfp double d() {
            return 0;
        }

        final void f(String[] s, List<String> l) {}
    }

    private static class PrivateNested implements Serializable {}

    protected static class ProtectedNested implements Serializable {}

    class Inner implements Serializable {}

    static class Lambdas implements Serializable {
        Runnable r = () -> {};
    }

    static final class Nested {
        public abstract static class Deeper implements Serializable {
            public abstract void go();
        }
    }

    static class Subclass extends Plain {
        volatile int v;
    }

    static class Declared implements Serializable {
        private static final long serialVersionUID = 42L;
    }

    static class InstanceField implements Serializable {
        long serialVersionUID;
    }
}
