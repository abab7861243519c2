package org.tolvarin.wrapper.classfile;

import java.io.ByteArrayOutputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;

/**
 * The serialVersionUID that serialization computes for a class that
 * declares none (Java Object Serialization Specification, 4.6), from the
 * class file alone, as java.io.ObjectStreamClass computes it from the loaded
 * class: the SHA-1 of the class's name, modifiers, interfaces and members,
 * each written in the order and form that section gives.
 */
public final class SerialVersionUid {
    private static final int CLASS_MODIFIERS = Modifier.PUBLIC | Modifier.FINAL | Modifier.INTERFACE | Modifier.ABSTRACT;
    private static final int FIELD_MODIFIERS = Modifier.PUBLIC | Modifier.PRIVATE | Modifier.PROTECTED | Modifier.STATIC
                                               | Modifier.FINAL | Modifier.VOLATILE | Modifier.TRANSIENT;
    private static final int METHOD_MODIFIERS = Modifier.PUBLIC | Modifier.PRIVATE | Modifier.PROTECTED
                                                | Modifier.STATIC | Modifier.FINAL | Modifier.SYNCHRONIZED
                                                | Modifier.NATIVE | Modifier.ABSTRACT | Modifier.STRICT;

    // The orders of members in the hash, as classes, not lambdas, whose first
    // use costs start-up time (the tool as a Java agent computes this).
    private static final Comparator<Member> BY_NAME = new Comparator<Member>() {
        @Override
        public int compare(Member a, Member b) {
            return a.name().compareTo(b.name());
        }
    };
    private static final Comparator<Member> BY_DESCRIPTOR = new Comparator<Member>() {
        @Override
        public int compare(Member a, Member b) {
            return a.descriptor().compareTo(b.descriptor());
        }
    };
    private static final Comparator<Member> BY_NAME_AND_DESCRIPTOR = new Comparator<Member>() {
        @Override
        public int compare(Member a, Member b) {
            int byName = a.name().compareTo(b.name());
            return byName != 0 ? byName : a.descriptor().compareTo(b.descriptor());
        }
    };

    private SerialVersionUid() {}

    /**
     * The default serialVersionUID of a class.
     *
     * @param info the class
     * @return what ObjectStreamClass computes for it
     */
    public static long of(ClassInfo info) {
        try {
            // Room for a member's name, flags and descriptor at about 64 bytes each: no growing in the interpreter.
            int members = info.fields().size() + info.methods().size();
            ByteArrayOutputStream bytes = new ByteArrayOutputStream(64 * (1 + members));
            DataOutputStream out = new DataOutputStream(bytes);
            out.writeUTF(info.name().replace('/', '.'));
            List<Member> methods = new ArrayList<>(), constructors = new ArrayList<>();
            boolean initializer = false;
            for (Member m : info.methods()) {
                if (m.name().equals("<init>")) {
                    constructors.add(m);
                } else if (m.name().equals("<clinit>")) {
                    initializer = true;
                } else {
                    methods.add(m);
                }
            }
            out.writeInt(classModifiers(info, methods.isEmpty()));
            writeInterfaces(out, info);
            writeFields(out, info);
            if (initializer) writeMember(out, "<clinit>", Modifier.STATIC, "()V");
            writeMethods(out, constructors, BY_DESCRIPTOR);
            writeMethods(out, methods, BY_NAME_AND_DESCRIPTOR);
            out.flush();
            byte[] hash = Sha1.digest(bytes.toByteArray());
            long uid = 0;
            for (int i = Math.min(hash.length, 8) - 1; i >= 0; i--) uid = (uid << 8) | (hash[i] & 0xFF);
            return uid;
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }

    /**
     * Class.getModifiers() as serialization writes them: a nested class's are
     * its InnerClasses entry's; an interface is abstract if it has methods.
     */
    private static int classModifiers(ClassInfo info, boolean noMethods) {
        int modifiers = (info.innerAccess() >= 0 ? info.innerAccess() : info.access()) & CLASS_MODIFIERS;
        if ((modifiers & Modifier.INTERFACE) != 0) {
            modifiers = noMethods ? modifiers & ~Modifier.ABSTRACT : modifiers | Modifier.ABSTRACT;
        }
        return modifiers;
    }

    private static void writeInterfaces(DataOutputStream out, ClassInfo info) throws IOException {
        String[] interfaces = new String[info.interfaces().size()];
        for (int i = 0; i < interfaces.length; ++i) interfaces[i] = info.interfaces().get(i).replace('/', '.');
        Arrays.sort(interfaces);
        for (String name : interfaces) out.writeUTF(name);
    }

    /** The fields by name, but the private static and the private transient ones. */
    private static void writeFields(DataOutputStream out, ClassInfo info) throws IOException {
        List<Member> fields = new ArrayList<>(info.fields());
        fields.sort(BY_NAME);
        for (Member field : fields) {
            int mods = field.access() & FIELD_MODIFIERS;
            if (!Modifier.isPrivate(mods) || (mods & (Modifier.STATIC | Modifier.TRANSIENT)) == 0) {
                out.writeUTF(field.name());
                out.writeInt(mods);
                out.writeUTF(field.descriptor());
            }
        }
    }

    /** The methods or constructors that are not private, in `order`, with dotted descriptors. */
    private static void writeMethods(DataOutputStream out, List<Member> methods, Comparator<Member> order)
        throws IOException {
        methods.sort(order);
        for (Member method : methods) {
            int mods = method.access() & METHOD_MODIFIERS;
            if (!Modifier.isPrivate(mods)) writeMember(out, method.name(), mods, method.descriptor().replace('/', '.'));
        }
    }

    private static void writeMember(DataOutputStream out, String name, int modifiers, String descriptor)
        throws IOException {
        out.writeUTF(name);
        out.writeInt(modifiers);
        out.writeUTF(descriptor);
    }
}
