package com.qel.tq.classloader;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Set;

/**
 * The launcher of the jar that carries the library for every processor.
 *
 * <p>An agent must be in place before the JVM loads its first class, so it
 * cannot be loaded from Java; instead {@code agentpath} writes this JVM's
 * processor's library out of the jar into a folder of the user's own and
 * prints its path, for {@code java -agentpath:"$(java -jar THIS.jar
 * agentpath)"}. Only the path goes to standard output; every message goes
 * to standard error.
 *
 * <p>The library is loaded with the JVM's rights, so the file handed out is
 * the jar's own bytes: folders are made owner-only, a folder or file that
 * another user owns or that the group or others may write is refused, a
 * file already there is used only when its bytes hash to the jar's, and a
 * new one is written under a temporary name and renamed into place, so
 * that JVMs starting at once all see one whole file.
 */
public final class AgentPath {

    private static final String NATIVES = "com/qel/tq/classloader/natives/";
    private static final String LIBRARY = "libclassloaderdump.so";
    private static final Set<PosixFilePermission> OWNER_ONLY = PosixFilePermissions.fromString("rwx------");
    private static final Set<PosixFilePermission> LIBRARY_MODE = PosixFilePermissions.fromString("r-x------");

    /** A processor the jar carries: its key, and what a JVM on it says. */
    static final class Processor {
        final String key;
        final String osArch;
        final String byteOrder;

        Processor(String key, String osArch, String byteOrder) {
            this.key = key;
            this.osArch = osArch;
            this.byteOrder = byteOrder;
        }
    }

    /** Why the launcher gives up: a message for standard error. */
    static final class Refusal extends Exception {
        private static final long serialVersionUID = 1L;

        Refusal(String message) {
            super(message);
        }
    }

    private AgentPath() {
    }

    public static void main(String[] args) {
        PrintStream err = System.err;
        try {
            if (args.length == 1 && args[0].equals("list")) {
                for (Processor processor : processors()) {
                    System.out.println(processor.key + " os.arch=" + processor.osArch + " byte order="
                            + processor.byteOrder);
                }
                return;
            }
            if (args.length >= 1 && args[0].equals("agentpath") && (args.length == 1
                    || (args.length == 3 && args[1].equals("--dir")))) {
                Path folder = args.length == 3 ? Paths.get(args[2]).toAbsolutePath() : null;
                System.out.println(agentPath(folder));
                return;
            }
            err.println("usage: java -jar classloaderdump-all.jar agentpath [--dir DIR]");
            err.println("         prints the path of this JVM's library, for -agentpath:");
            err.println("       java -jar classloaderdump-all.jar list");
            err.println("         lists the processors the jar carries");
            System.exit(2);
        } catch (Refusal refusal) {
            err.println("classloaderdump: " + refusal.getMessage());
            System.exit(1);
        } catch (IOException failure) {
            err.println("classloaderdump: " + failure);
            System.exit(1);
        }
    }

    /** The processors the jar carries, as the build wrote them. */
    static List<Processor> processors() throws IOException, Refusal {
        List<Processor> processors = new ArrayList<>();
        String table = new String(resource(NATIVES + "processors.txt"), StandardCharsets.UTF_8);
        for (String line : table.split("\n")) {
            String[] fields = line.trim().split(" +");
            if (fields.length == 3) {
                processors.add(new Processor(fields[0], fields[1], fields[2]));
            }
        }
        return processors;
    }

    /** The processor of this JVM, from its os.arch and its byte order. */
    static Processor thisProcessor(List<Processor> processors) throws Refusal {
        String osArch = System.getProperty("os.arch");
        String byteOrder = System.getProperty("sun.cpu.endian");
        for (Processor processor : processors) {
            if (processor.osArch.equals(osArch) && (byteOrder == null || processor.byteOrder.equals(byteOrder))) {
                return processor;
            }
        }
        List<String> carried = new ArrayList<>();
        for (Processor processor : processors) {
            carried.add(processor.key + " (os.arch " + processor.osArch + ", " + processor.byteOrder + "-endian)");
        }
        throw new Refusal("no library for os.arch " + osArch + " (" + byteOrder + "-endian) in this jar; it carries "
                + String.join(", ", carried));
    }

    static Path agentPath(Path chosen) throws IOException, Refusal {
        Processor processor = thisProcessor(processors());
        byte[] library = resource(NATIVES + processor.key + "/" + LIBRARY);
        String hash = sha256(library);
        String version = AgentPath.class.getPackage().getImplementationVersion();
        String name = (version == null ? "unknown" : version) + "-" + processor.key + "-" + hash.substring(0, 16);

        List<Path> bases = new ArrayList<>();
        if (chosen != null) {
            bases.add(chosen);
        } else {
            bases.add(userCache().resolve("classloaderdump"));
            bases.add(Paths.get(System.getProperty("java.io.tmpdir")).toAbsolutePath()
                    .resolve("classloaderdump-" + ownUid()));
        }
        List<String> tried = new ArrayList<>();
        for (Path base : bases) {
            Path folder = base.resolve(name);
            try {
                privateFolder(base);
                privateFolder(folder);
            } catch (IOException unwritable) {
                tried.add(base + " (" + unwritable.getMessage() + ")");
                continue;
            }
            return placed(folder.resolve(LIBRARY), library, hash);
        }
        throw new Refusal("no folder can be written for the library: " + String.join("; ", tried));
    }

    /** $XDG_CACHE_HOME, or ~/.cache where that is unset or empty. */
    static Path userCache() {
        String cache = System.getenv("XDG_CACHE_HOME");
        if (cache != null && !cache.isEmpty()) {
            return Paths.get(cache).toAbsolutePath();
        }
        return Paths.get(System.getProperty("user.home"), ".cache").toAbsolutePath();
    }

    /**
     * Makes folder owner-only where it is missing; refuses one that is a
     * link, that another user owns, or that the group or others may write.
     */
    static void privateFolder(Path folder) throws IOException, Refusal {
        if (!Files.exists(folder, LinkOption.NOFOLLOW_LINKS)) {
            Path parent = folder.getParent();
            if (parent != null && !Files.isDirectory(parent)) {
                Files.createDirectories(parent, PosixFilePermissions.asFileAttribute(OWNER_ONLY));
            }
            try {
                Files.createDirectory(folder, PosixFilePermissions.asFileAttribute(OWNER_ONLY));
            } catch (FileAlreadyExistsException raced) {
                // Another JVM made it first: checked below like any other.
            }
        }
        refuseUnsafe(folder, true);
    }

    /** Refuses a path that is a link, another user's, or writable by others. */
    static void refuseUnsafe(Path path, boolean folder) throws IOException, Refusal {
        PosixFileAttributes attributes = Files.readAttributes(path, PosixFileAttributes.class,
                LinkOption.NOFOLLOW_LINKS);
        String what = folder ? "folder" : "file";
        if (folder ? !attributes.isDirectory() : !attributes.isRegularFile()) {
            throw new Refusal(path + " is not a " + what + " (a link or something else): refusing to use it");
        }
        Object owner = Files.getAttribute(path, "unix:uid", LinkOption.NOFOLLOW_LINKS);
        if (!(owner instanceof Integer) || (Integer) owner != ownUid()) {
            throw new Refusal(path + " belongs to another user (uid " + owner + "): refusing to use it");
        }
        Set<PosixFilePermission> mode = attributes.permissions();
        if (mode.contains(PosixFilePermission.GROUP_WRITE) || mode.contains(PosixFilePermission.OTHERS_WRITE)) {
            throw new Refusal(path + " is writable by its group or by others ("
                    + PosixFilePermissions.toString(mode) + "): refusing to use it");
        }
    }

    /** The library at target: the file there when it is the jar's, else a new one. */
    static Path placed(Path target, byte[] library, String hash) throws IOException, Refusal {
        if (Files.exists(target, LinkOption.NOFOLLOW_LINKS)) {
            refuseUnsafe(target, false);
            if (sha256(Files.readAllBytes(target)).equals(hash)) {
                return target;
            }
        }
        Path temporary = Files.createTempFile(target.getParent(), ".libclassloaderdump", ".part",
                PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------")));
        try {
            Files.write(temporary, library);
            Files.setPosixFilePermissions(temporary, LIBRARY_MODE);
            try {
                Files.move(temporary, target, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
            } catch (AtomicMoveNotSupportedException impossible) {
                throw new Refusal(target.getParent() + " cannot rename files atomically: refusing to write there");
            }
        } finally {
            Files.deleteIfExists(temporary);
        }
        refuseUnsafe(target, false);
        if (!Arrays.equals(Files.readAllBytes(target), library)) {
            throw new Refusal(target + " changed as it was written: refusing to use it");
        }
        return target;
    }

    /** The effective user id, as the kernel tells it. */
    static int ownUid() throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"), StandardCharsets.UTF_8)) {
            if (line.startsWith("Uid:")) {
                return Integer.parseInt(line.substring(4).trim().split("\\s+")[1]);
            }
        }
        throw new IOException("/proc/self/status has no Uid line");
    }

    static byte[] resource(String name) throws IOException, Refusal {
        try (InputStream in = AgentPath.class.getClassLoader().getResourceAsStream(name)) {
            if (in == null) {
                throw new Refusal("this jar lacks " + name + ": is it the all jar?");
            }
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            byte[] buffer = new byte[8192];
            for (int read; (read = in.read(buffer)) > 0;) {
                bytes.write(buffer, 0, read);
            }
            return bytes.toByteArray();
        }
    }

    static String sha256(byte[] bytes) {
        try {
            StringBuilder hex = new StringBuilder();
            for (byte value : MessageDigest.getInstance("SHA-256").digest(bytes)) {
                hex.append(String.format("%02x", value & 0xff));
            }
            return hex.toString();
        } catch (NoSuchAlgorithmException impossible) {
            throw new IllegalStateException("every JVM has SHA-256", impossible);
        }
    }
}
