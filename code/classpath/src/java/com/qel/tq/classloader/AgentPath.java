package com.qel.tq.classloader;

import java.io.ByteArrayOutputStream;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.Charset;
import java.nio.charset.CharsetEncoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Deque;
import java.util.List;
import java.util.Map;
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
 * <p>The path printed is code: the JVM that is handed it loads whatever is
 * there, later and with the user's rights. So it is printed only when no
 * other account can change it, then or afterwards: it is canonical (no link
 * in any part), and every folder from the root down is the user's or root's
 * and writable by nobody else, unless it is sticky (as /tmp is), where only
 * the owner of an entry may rename it. The file is the jar's own bytes:
 * folders are made owner-only, a file already there is used only when its
 * bytes are the jar's, and a new one is written under a temporary name
 * and renamed into place, so that JVMs starting at once all see one whole
 * file.
 */
public final class AgentPath {

    private static final String NATIVES = "com/qel/tq/classloader/natives/";
    private static final String LIBRARY = "libclassloaderdump.so";
    private static final Set<PosixFilePermission> OWNER_ONLY = PosixFilePermissions.fromString("rwx------");
    private static final Set<PosixFilePermission> LIBRARY_MODE = PosixFilePermissions.fromString("r-x------");
    private static final int GROUP_OR_OTHERS_WRITE = 0022;
    private static final int STICKY = 01000;

    /**
     * A processor the jar carries: its key, what a JVM on it says, and its
     * library's SHA-256 as the build computed it, which names the library's
     * folder (hashing it at run time took a third of the launcher's time; the
     * bytes themselves are compared).
     */
    static final class Processor {
        final String key;
        final String osArch;
        final String byteOrder;
        final String sha256;

        Processor(String key, String osArch, String byteOrder, String sha256) {
            this.key = key;
            this.osArch = osArch;
            this.byteOrder = byteOrder;
            this.sha256 = sha256;
        }
    }

    /** Why a folder, or the launcher, gives up: a message for standard error. */
    static final class Refusal extends Exception {
        private static final long serialVersionUID = 1L;

        Refusal(String message) {
            super(message);
        }
    }

    /** A folder the library may go into, or why there is none to try. */
    static final class Candidate {
        final String name;
        final Path folder;
        final String unusable;

        Candidate(String name, Path folder, String unusable) {
            this.name = name;
            this.folder = folder;
            this.unusable = unusable;
        }
    }

    private AgentPath() {
    }

    public static void main(String[] args) {
        try {
            if (args.length == 1 && args[0].equals("list")) {
                StringBuilder table = new StringBuilder();
                for (Processor processor : processors()) {
                    table.append(processor.key).append(" os.arch=").append(processor.osArch)
                            .append(" byte order=").append(processor.byteOrder).append('\n');
                }
                print(table.toString());
                return;
            }
            if (args.length >= 1 && args[0].equals("agentpath") && (args.length == 1
                    || (args.length == 3 && args[1].equals("--dir")))) {
                print(agentPath(args.length == 3 ? args[2] : null) + "\n");
                return;
            }
            System.err.println("usage: java -jar classloaderdump-all.jar agentpath [--dir DIR]");
            System.err.println("         prints the path of this JVM's library, for -agentpath:");
            System.err.println("       java -jar classloaderdump-all.jar list");
            System.err.println("         lists the processors the jar carries");
            System.exit(2);
        } catch (Refusal refusal) {
            System.err.println("classloaderdump: " + refusal.getMessage());
            System.exit(1);
        }
    }

    /**
     * Writes text to standard output in the encoding the JVM reads its
     * command line in, so that the path comes back as the same bytes. The
     * System.out stream would swallow a failed write: a closed standard
     * output must not look like success.
     */
    static void print(String text) throws Refusal {
        CharsetEncoder encoder = Charset.forName(System.getProperty("sun.jnu.encoding", "UTF-8")).newEncoder();
        if (!encoder.canEncode(text)) {
            throw new Refusal("'" + text.trim() + "' cannot be written in this system's encoding " + encoder.charset());
        }
        try {
            FileOutputStream out = new FileOutputStream(FileDescriptor.out);
            out.write(text.getBytes(encoder.charset()));
            out.flush();
        } catch (IOException failure) {
            throw new Refusal("cannot write to standard output: " + reason(failure));
        }
    }

    /** The processors the jar carries, as the build wrote them. */
    static List<Processor> processors() throws Refusal {
        List<Processor> processors = new ArrayList<>();
        String table = new String(resource(NATIVES + "processors.txt"), StandardCharsets.UTF_8);
        for (String line : table.split("\n")) {
            String[] fields = words(line);
            if (fields.length == 4) {
                processors.add(new Processor(fields[0], fields[1], fields[2], fields[3]));
            }
        }
        return processors;
    }

    /** The processor of this JVM, from its os.name, its os.arch and its byte order. */
    static Processor thisProcessor(List<Processor> processors) throws Refusal {
        String osName = System.getProperty("os.name");
        if (!"Linux".equals(osName)) {
            throw new Refusal("this jar carries libraries for Linux alone, and this JVM runs on " + osName);
        }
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

    /**
     * The path of this JVM's library, placed in the folder the user chose
     * (never another: a refusal there is final), else in the first of the
     * usual folders that is safe, saying on standard error why each one
     * before it was passed over.
     */
    static Path agentPath(String chosen) throws Refusal {
        Processor processor = thisProcessor(processors());
        byte[] library = resource(NATIVES + processor.key + "/" + LIBRARY);
        String version = AgentPath.class.getPackage().getImplementationVersion();
        String name = (version == null ? "unknown" : version) + "-" + processor.key + "-"
                + processor.sha256.substring(0, 16);
        int uid = ownUid();

        if (chosen != null) {
            if (chosen.isEmpty()) {
                throw new Refusal("--dir names no folder");
            }
            try {
                return placed(Paths.get(chosen).toAbsolutePath(), name, library, uid);
            } catch (Refusal | IOException failure) {
                throw new Refusal("refusing " + chosen + ": " + reason(failure));
            }
        }
        for (Candidate candidate : candidates(uid)) {
            try {
                if (candidate.unusable != null) {
                    throw new Refusal(candidate.unusable);
                }
                return placed(candidate.folder, name, library, uid);
            } catch (Refusal | IOException failure) {
                System.err.println("classloaderdump: not using " + candidate.name + ": " + reason(failure));
            }
        }
        throw new Refusal("no folder is safe for the library; name one of your own with agentpath --dir DIR");
    }

    /**
     * $XDG_CACHE_HOME/classloaderdump (ignored unless absolute, as the XDG
     * Base Directory rules say), ~/.cache/classloaderdump, and a folder of
     * the user's own in java.io.tmpdir, for a home that is read-only or full.
     */
    static List<Candidate> candidates(int uid) {
        List<Candidate> candidates = new ArrayList<>();
        String cache = System.getenv("XDG_CACHE_HOME");
        if (cache != null && !cache.isEmpty()) {
            candidates.add(candidate("$XDG_CACHE_HOME/classloaderdump", "XDG_CACHE_HOME", cache, "classloaderdump"));
        }
        candidates.add(candidate("~/.cache/classloaderdump", "user.home", System.getProperty("user.home"),
                ".cache/classloaderdump"));
        candidates.add(candidate("java.io.tmpdir/classloaderdump-" + uid, "java.io.tmpdir",
                System.getProperty("java.io.tmpdir"), "classloaderdump-" + uid));
        return candidates;
    }

    static Candidate candidate(String name, String source, String base, String below) {
        if (base == null || !base.startsWith("/")) {
            return new Candidate(name, null, source + " is '" + base + "', not an absolute path");
        }
        return new Candidate(name + " (" + Paths.get(base, below) + ")", Paths.get(base, below), null);
    }

    /**
     * The library in folder/name/, made there when missing: the file there
     * when its bytes are the jar's, else a new one. Nothing is made before
     * the folders that already exist have passed.
     */
    static Path placed(Path folder, String name, byte[] library, int uid) throws IOException, Refusal {
        Path existing = folder;
        Deque<Path> missing = new ArrayDeque<>();
        while (!Files.exists(existing)) {
            Path part = existing.getFileName();
            if (part.toString().equals(".") || part.toString().equals("..")) {
                throw new Refusal(folder + " has " + part + " below its last existing folder");
            }
            missing.push(part);
            existing = existing.getParent();
        }
        Path real = existing.toRealPath();
        for (Path part : missing) {
            real = real.resolve(part);
        }
        Path target = real.resolve(name).resolve(LIBRARY);
        refuseSplitting(target);
        refuseNoexec(real);

        Path checked = real.getRoot();
        checkFolder(checked, uid);
        for (Path part : real.resolve(name)) {
            checked = checked.resolve(part);
            if (!Files.exists(checked, LinkOption.NOFOLLOW_LINKS)) {
                try {
                    Files.createDirectory(checked, PosixFilePermissions.asFileAttribute(OWNER_ONLY));
                } catch (FileAlreadyExistsException raced) {
                    // Another JVM made it first: checked below like any other.
                }
            }
            checkFolder(checked, uid);
        }
        Path placed = written(target, library, uid);
        // What the mounts say is not all that may forbid mapping a file
        // executable (a security module, say): loading it here tells.
        try {
            System.load(placed.toString());
        } catch (UnsatisfiedLinkError | RuntimeException unloadable) {
            throw new Refusal("the library written there cannot be loaded: " + unloadable.getMessage());
        }
        return placed;
    }

    /**
     * Refuses a path that -agentpath or a shell would not carry whole: the
     * JVM ends the path at the first '=' and takes the rest as the agent's
     * options, and JAVA_TOOL_OPTIONS splits at blanks and quotes.
     */
    static void refuseSplitting(Path path) throws Refusal {
        String text = path.toString();
        for (int index = 0; index < text.length(); index++) {
            char c = text.charAt(index);
            if (c == '=') {
                throw new Refusal(text + " holds '=', where -agentpath: would end the path");
            }
            if (c <= ' ' || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '\uFFFD') {
                throw new Refusal(text + " holds a blank, a quote, a backslash or a control character,"
                        + " where JAVA_TOOL_OPTIONS would split it");
            }
        }
    }

    /**
     * Refuses a folder on a noexec mount, where the JVM could not map the
     * library: the mount is the last one listed on the longest mount point
     * that holds the folder.
     */
    static void refuseNoexec(Path folder) throws Refusal {
        List<String> mounts;
        try {
            mounts = Files.readAllLines(Paths.get("/proc/self/mountinfo"), StandardCharsets.UTF_8);
        } catch (IOException unreadable) {
            return; // the load of the written file still tells
        }
        Path best = null;
        boolean noexec = false;
        for (String line : mounts) {
            String[] fields = line.split(" ");
            if (fields.length < 6) {
                continue;
            }
            Path point = Paths.get(unescapeMountField(fields[4]));
            if (folder.startsWith(point) && (best == null || point.getNameCount() >= best.getNameCount())) {
                best = point;
                noexec = Arrays.asList(fields[5].split(",")).contains("noexec");
            }
        }
        if (noexec) {
            throw new Refusal(best + " is mounted noexec, so no library there can be loaded");
        }
    }

    /** mountinfo writes a blank, a tab, a newline and a backslash as \ and three octal digits. */
    static String unescapeMountField(String field) {
        StringBuilder text = new StringBuilder();
        for (int index = 0; index < field.length(); index++) {
            char c = field.charAt(index);
            if (c == '\\' && index + 3 < field.length() && isOctal(field, index + 1) && isOctal(field, index + 2)
                    && isOctal(field, index + 3)) {
                text.append((char) Integer.parseInt(field.substring(index + 1, index + 4), 8));
                index += 3;
            } else {
                text.append(c);
            }
        }
        return text.toString();
    }

    static boolean isOctal(String text, int index) {
        return text.charAt(index) >= '0' && text.charAt(index) <= '7';
    }

    /** Refuses a folder that another user may change: see checkOwned. */
    static void checkFolder(Path folder, int uid) throws IOException, Refusal {
        checkOwned(folder, uid, true);
    }

    /** Refuses a file that another user may change: see checkOwned. */
    static void checkFile(Path file, int uid) throws IOException, Refusal {
        checkOwned(file, uid, false);
    }

    /**
     * Refuses a folder (or a file) that is no folder (no plain file; a link
     * included), that belongs to neither the user nor root, or that its group
     * or others may write, unless, for a folder, it is sticky.
     */
    static void checkOwned(Path path, int uid, boolean folder) throws IOException, Refusal {
        Map<String, Object> attributes = Files.readAttributes(path, "unix:mode,uid,isDirectory,isRegularFile",
                LinkOption.NOFOLLOW_LINKS);
        if (!(Boolean) attributes.get(folder ? "isDirectory" : "isRegularFile")) {
            throw new Refusal(path + " is not a " + (folder ? "folder" : "file") + " (a link or something else)");
        }
        int owner = (Integer) attributes.get("uid");
        if (owner != uid && owner != 0) {
            throw new Refusal(path + " belongs to uid " + owner + ", who could put another library in its place");
        }
        int mode = (Integer) attributes.get("mode");
        if ((mode & GROUP_OR_OTHERS_WRITE) != 0 && (!folder || (mode & STICKY) == 0)) {
            throw new Refusal(path + " may be written by its group or by others" + (folder ? " and is not sticky" : "")
                    + " (" + String.format("%04o", mode & 07777) + ")");
        }
    }

    /**
     * The library at target: the file there when it is the jar's, else a
     * new one under a temporary name (never reused: each run makes its own)
     * renamed over it.
     */
    static Path written(Path target, byte[] library, int uid) throws IOException, Refusal {
        if (Files.exists(target, LinkOption.NOFOLLOW_LINKS)) {
            checkFile(target, uid);
            if (Arrays.equals(Files.readAllBytes(target), library)) {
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
                throw new Refusal(target.getParent() + " cannot rename files atomically");
            }
        } finally {
            Files.deleteIfExists(temporary);
        }
        checkFile(target, uid);
        if (!Arrays.equals(Files.readAllBytes(target), library)) {
            throw new Refusal(target + " changed as it was written");
        }
        return target;
    }

    /** A failure as a user reads it: the system's words, not the exception's class. */
    static String reason(Exception failure) {
        if (failure instanceof AccessDeniedException) {
            return ((AccessDeniedException) failure).getFile() + ": permission denied";
        }
        if (failure instanceof FileSystemException) {
            FileSystemException system = (FileSystemException) failure;
            return system.getFile() + ": " + (system.getReason() != null ? system.getReason() : system.toString());
        }
        return failure.getMessage() != null ? failure.getMessage() : failure.toString();
    }

    /** The effective user id, as the kernel tells it. */
    static int ownUid() throws Refusal {
        try {
            for (String line : Files.readAllLines(Paths.get("/proc/self/status"), StandardCharsets.UTF_8)) {
                if (line.startsWith("Uid:")) {
                    return Integer.parseInt(words(line)[2]);
                }
            }
        } catch (IOException unreadable) {
            throw new Refusal("cannot tell who runs this JVM: " + reason(unreadable));
        }
        throw new Refusal("cannot tell who runs this JVM: /proc/self/status has no Uid line");
    }

    /**
     * The words of a line, split at blanks and tabs. (The regular
     * expressions of String.split would cost the launcher start-up time.)
     */
    static String[] words(String line) {
        List<String> words = new ArrayList<>();
        int start = -1;
        for (int index = 0; index <= line.length(); index++) {
            boolean blank = index == line.length() || line.charAt(index) == ' ' || line.charAt(index) == '\t';
            if (blank && start >= 0) {
                words.add(line.substring(start, index));
                start = -1;
            } else if (!blank && start < 0) {
                start = index;
            }
        }
        return words.toArray(new String[0]);
    }

    static byte[] resource(String name) throws Refusal {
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
        } catch (IOException unreadable) {
            throw new Refusal("cannot read " + name + " from this jar: " + reason(unreadable));
        }
    }
}
