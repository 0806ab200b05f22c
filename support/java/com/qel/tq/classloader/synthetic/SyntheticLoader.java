package com.qel.tq.classloader.synthetic;

import java.io.ByteArrayOutputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;

/**
 * A class loader that defines any number of minimal classes from bytes made
 * in memory: no files, no source. Each class is {@code public class
 * <prefix>.C<n>} with {@code Object} as its superclass and no members, so
 * defining it costs the JVM little beyond recording it.
 */
public final class SyntheticLoader extends ClassLoader {
    // Java 8's class file version, so that every JDK can define them.
    private static final int JAVA_8_CLASS_FILE = 52;

    static {
        registerAsParallelCapable();
    }

    private final String label;

    /** A loader that calls itself label (loader names came only with Java 9). */
    public SyntheticLoader(String label, ClassLoader parent) {
        super(parent);
        this.label = label;
    }

    @Override
    public String toString() {
        return label;
    }

    /** Defines classes prefix.C0 .. prefix.C(count-1) in this loader. */
    public void defineClasses(String prefix, int count) {
        for (int index = 0; index < count; index++) {
            String name = prefix + ".C" + index;
            byte[] bytes = classFile(name.replace('.', '/'));
            defineClass(name, bytes, 0, bytes.length);
        }
    }

    /** The bytes of an empty public class with the given internal name. */
    public static byte[] classFile(String internalName) {
        try {
            ByteArrayOutputStream bytes = new ByteArrayOutputStream(64 + internalName.length());
            DataOutputStream out = new DataOutputStream(bytes);
            out.writeInt(0xCAFEBABE);
            out.writeShort(0);
            out.writeShort(JAVA_8_CLASS_FILE);
            out.writeShort(5);  // constant pool: four entries, counted from 1
            utf8(out, internalName);
            out.writeByte(7);   // #2 Class #1
            out.writeShort(1);
            utf8(out, "java/lang/Object");
            out.writeByte(7);   // #4 Class #3
            out.writeShort(3);
            out.writeShort(0x0021);  // public, super
            out.writeShort(2);  // this class
            out.writeShort(4);  // super class
            out.writeShort(0);  // interfaces
            out.writeShort(0);  // fields
            out.writeShort(0);  // methods
            out.writeShort(0);  // attributes
            out.flush();
            return bytes.toByteArray();
        } catch (IOException impossible) {
            throw new IllegalStateException(impossible);
        }
    }

    private static void utf8(DataOutputStream out, String text) throws IOException {
        byte[] encoded = text.getBytes(StandardCharsets.UTF_8);
        out.writeByte(1);
        out.writeShort(encoded.length);
        out.write(encoded);
    }
}
