package org.tolvarin.wrapper.classfile;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;

import org.tolvarin.wrapper.common.Streams;

/** A class file of the tool's runtime moved into the package of the classes that call it. */
public final class Relocation {
    private Relocation() {}

    /**
     * The class file with every occurrence of `from` (an internal name, or
     * the start of one: a package's folder) in its texts (its own name, the
     * names of the classes it uses, descriptors, signatures) replaced by
     * `to`, written
     * at the class file version `major` (the runtime's are Java 8 class
     * files, which run at any later version). The constant pool keeps its
     * indices, so the rest of the file stays as it is.
     *
     * @param bytes the class file
     * @param from  the internal name, or the start of one, that it has
     * @param to    what it gets instead
     * @param major the major version it gets
     * @return the class file moved
     */
    public static byte[] relocate(byte[] bytes, String from, String to, int major) {
        try {
            DataInputStream in = new DataInputStream(new ByteArrayInputStream(bytes));
            ByteArrayOutputStream buffer = new ByteArrayOutputStream();
            DataOutputStream out = new DataOutputStream(buffer);
            out.writeInt(in.readInt());
            in.readInt();
            out.writeShort(0);
            out.writeShort(major);
            int count = in.readUnsignedShort();
            out.writeShort(count);
            for (int i = 1; i < count; ++i) {
                int tag = in.readUnsignedByte();
                out.writeByte(tag);
                if (tag == ConstantPool.UTF8) {
                    out.writeUTF(in.readUTF().replace(from, to));
                    continue;
                }
                int size = ConstantPool.fixedSize(tag);
                if (size < 0) throw new IllegalStateException("the hook's class file has constant tag " + tag);
                if (ConstantPool.isWide(tag)) ++i;
                byte[] fixed = new byte[size];
                in.readFully(fixed);
                out.write(fixed);
            }
            Streams.copy(in, out);
            return buffer.toByteArray();
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }
}
