package com.qel.tq.classloader;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileDescriptor;
import java.io.FileInputStream;
import java.io.FileNotFoundException;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.net.URISyntaxException;
import java.nio.charset.Charset;
import java.nio.charset.CharsetEncoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.CodeSource;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Deque;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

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
 * the owner of an entry may rename it. An owner means something only where
 * the kernel says who it is: not the overflow uid of a user namespace that
 * leaves owners unmapped, nor a FUSE mount of another account's, whose
 * program answers what it likes. The file is the jar's own bytes:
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

    /**
     * Who runs this JVM, and the uid that stands for every owner this user
     * namespace does not map (-1 where it maps every id, as the first
     * namespace does: there 65534 is an account like any other). Uids are
     * unsigned 32-bit numbers, held in a long: above 2^31 an int turns
     * them negative.
     */
    static final class Account {
        final long uid;
        final long unmapped;

        Account(long uid, long unmapped) {
            this.uid = uid;
            this.unmapped = unmapped;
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
            String jar = jarName();
            System.err.println("usage: java -jar " + jar + " agentpath [--dir DIR]");
            System.err.println("         prints the path of this JVM's library, for -agentpath:");
            System.err.println("       java -jar " + jar + " list");
            System.err.println("         lists the processors the jar carries");
            System.exit(2);
        } catch (Refusal refusal) {
            System.err.println("classloaderdump: " + refusal.getMessage());
            System.exit(1);
        }
    }

    /** The file name of this jar, as the user has it (a release names it by its version). */
    static String jarName() {
        File jar = thisJar();
        return jar != null && jar.getName().endsWith(".jar") ? jar.getName() : "classloaderdump-all.jar";
    }

    /** The file this class was loaded from, or null where it came from no file. */
    static File thisJar() {
        CodeSource source = AgentPath.class.getProtectionDomain().getCodeSource();
        if (source == null || source.getLocation() == null) {
            return null;
        }
        try {
            return new File(source.getLocation().toURI());
        } catch (URISyntaxException | IllegalArgumentException notAFile) {
            return null;
        }
    }

    /**
     * Writes text to standard output in the encoding the JVM reads its
     * command line in, so that the path comes back as the same bytes. The
     * System.out stream would swallow a failed write: a closed standard
     * output must not look like success.
     */
    static void print(String text) throws Refusal {
        CharsetEncoder encoder = pathEncoding().newEncoder();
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
        Account account = account();
        List<Mount> mounts = mounts();

        if (chosen != null) {
            if (chosen.isEmpty()) {
                throw new Refusal("--dir names no folder");
            }
            try {
                return placed(Paths.get(chosen).toAbsolutePath(), name, library, account, mounts);
            } catch (Refusal | IOException | InvalidPathException failure) {
                throw new Refusal("refusing " + chosen + ": " + reason(failure));
            }
        }
        for (Candidate candidate : candidates(account.uid)) {
            try {
                if (candidate.unusable != null) {
                    throw new Refusal(candidate.unusable);
                }
                return placed(candidate.folder, name, library, account, mounts);
            } catch (Refusal | IOException | InvalidPathException failure) {
                System.err.println("classloaderdump: not using " + candidate.name + ": " + reason(failure));
            }
        }
        throw new Refusal("no folder is safe for the library; name one of your own with agentpath --dir DIR");
    }

    /**
     * $XDG_CACHE_HOME/classloaderdump (ignored unless absolute, as the XDG
     * Base Directory rules say), ~/.cache/classloaderdump, then, for a home
     * that is read-only or full, $XDG_RUNTIME_DIR/classloaderdump (a folder
     * that only root makes again once it is gone) and last a folder of the
     * user's own in java.io.tmpdir.
     */
    static List<Candidate> candidates(long uid) {
        List<Candidate> candidates = new ArrayList<>();
        String cache = System.getenv("XDG_CACHE_HOME");
        if (cache != null && !cache.isEmpty()) {
            candidates.add(candidate("$XDG_CACHE_HOME/classloaderdump", "XDG_CACHE_HOME", cache, "classloaderdump"));
        }
        candidates.add(candidate("~/.cache/classloaderdump", "user.home", System.getProperty("user.home"),
                ".cache/classloaderdump"));
        String runtime = System.getenv("XDG_RUNTIME_DIR");
        if (runtime != null && !runtime.isEmpty()) {
            candidates.add(candidate("$XDG_RUNTIME_DIR/classloaderdump", "XDG_RUNTIME_DIR", runtime,
                    "classloaderdump"));
        }
        candidates.add(candidate("java.io.tmpdir/classloaderdump-" + uid, "java.io.tmpdir",
                System.getProperty("java.io.tmpdir"), "classloaderdump-" + uid));
        return candidates;
    }

    static Candidate candidate(String name, String source, String base, String below) {
        if (base == null || !base.startsWith("/")) {
            return new Candidate(name, null, source + " is '" + base + "', not an absolute path");
        }
        Path folder;
        try {
            folder = Paths.get(base, below);
        } catch (InvalidPathException unencodable) {
            return new Candidate(name, null, source + " " + reason(unencodable));
        }
        return new Candidate(name + " (" + folder + ")", folder, null);
    }

    /**
     * The library in folder/name/, made there when missing: the file there
     * when its bytes are the jar's, else a new one. Nothing is made before
     * the folders that already exist have passed. A path below a sticky
     * folder (/tmp) holds only while that folder keeps it: once it is
     * cleaned, anyone may make the path again, so the user is told not to
     * keep it.
     */
    static Path placed(Path folder, String name, byte[] library, Account account, List<Mount> mounts)
            throws IOException, Refusal {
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
        Path deepest = existing.toRealPath();
        Path real = deepest;
        for (Path part : missing) {
            real = real.resolve(part);
        }
        Path target = real.resolve(name).resolve(LIBRARY);
        refuseSplitting(target);
        Mount holder = mountOf(mounts, (Long) Files.getAttribute(deepest, "unix:dev"), deepest);
        if (holder != null && holder.noexec) {
            throw new Refusal(holder.point + " is mounted noexec, so no library there can be loaded");
        }

        Path checked = real.getRoot();
        Path sticky = null;
        if (checkFolder(checked, account, mounts)) {
            sticky = checked;
        }
        for (Path part : real.resolve(name)) {
            checked = checked.resolve(part);
            if (!Files.exists(checked, LinkOption.NOFOLLOW_LINKS)) {
                try {
                    Files.createDirectory(checked, PosixFilePermissions.asFileAttribute(OWNER_ONLY));
                } catch (FileAlreadyExistsException raced) {
                    // Another JVM made it first: checked below like any other.
                }
            }
            if (checkFolder(checked, account, mounts)) {
                sticky = checked;
            }
        }
        Path placed = written(target, library, account, mounts);
        // What the mounts say is not all that may forbid mapping a file
        // executable (a security module, say): loading it here tells.
        try {
            System.load(placed.toString());
        } catch (UnsatisfiedLinkError | RuntimeException unloadable) {
            throw new Refusal("the library written there cannot be loaded: " + unloadable.getMessage());
        }
        if (sticky != null) {
            System.err.println("classloaderdump: this path lies below " + sticky + ", where anyone may make folders:"
                    + " it holds only until " + sticky + " is cleaned, so ask for it at every start, do not store it");
        }
        return placed;
    }

    /**
     * Refuses a path that -agentpath or a shell would not carry whole: the
     * JVM ends the path at the first '=' and takes the rest as the agent's
     * options, and JAVA_TOOL_OPTIONS splits at blanks and quotes. A name
     * that this JVM's encoding cannot write (U+FFFD stands in for it) would
     * not come back as the same bytes, nor would one that it writes back as
     * other bytes than it read (Big5 reads a2 cc and writes a4 51): the
     * path printed, and loaded, must be the path checked.
     */
    static void refuseSplitting(Path path) throws Refusal {
        String text = path.toString();
        for (int index = 0; index < text.length(); index++) {
            char c = text.charAt(index);
            if (c == '=') {
                throw new Refusal(text + " holds '=', where -agentpath: would end the path");
            }
            if (c == '\uFFFD') {
                throw new Refusal(text + " holds a name that " + encodingNote());
            }
            if (c <= ' ' || c == 0x7f || c == '"' || c == '\'' || c == '\\') {
                throw new Refusal(text + " holds a blank, a quote, a backslash or a control character,"
                        + " where JAVA_TOOL_OPTIONS would split it");
            }
        }
        // A path's equality is its bytes': the one made from the text is
        // what the JVM handed the text will open.
        if (!Paths.get(text).equals(path)) {
            throw new Refusal(text + " holds a name that this JVM's encoding, " + pathEncoding()
                    + ", does not write back as the bytes it read (a UTF-8 locale would)");
        }
    }

    /**
     * One line of /proc/self/mountinfo: the facts of one mount that the
     * checks need. The mount point is kept as the kernel's bytes, which
     * paths are compared with, and decoded only to be shown.
     */
    static final class Mount {
        final int major;
        final int minor;
        final byte[] pointBytes;
        final String point;
        final boolean noexec;
        final boolean fuse;
        /** For a FUSE mount, the uid that mounted it, whose program answers every stat there. */
        final long fuseUser;
        /**
         * For a line that cannot be read, its number: its mount point (null
         * where even that is lost) is then all that is known of it.
         */
        final int unreadableLine;

        Mount(int major, int minor, byte[] pointBytes, boolean noexec, boolean fuse, long fuseUser,
                int unreadableLine) {
            this.major = major;
            this.minor = minor;
            this.pointBytes = pointBytes;
            this.point = pointBytes == null ? null : new String(pointBytes, pathEncoding());
            this.noexec = noexec;
            this.fuse = fuse;
            this.fuseUser = fuseUser;
            this.unreadableLine = unreadableLine;
        }

        /**
         * The mount a mountinfo line describes, the line given as one char
         * per byte (ISO-8859-1), so that its fields are split and
         * unescaped on their bytes before any is decoded: in Big5 or GBK
         * the byte after a lead byte may be the backslash of the kernel's
         * \134, which a decoder would take into the character.
         */
        static Mount parse(String line, int number) {
            String[] fields = words(line);
            byte[] point = fields.length > 4 ? unescapeMountField(fields[4]) : null;
            int separator = -1;
            for (int index = 6; index < fields.length && separator < 0; index++) {
                if (fields[index].equals("-")) {
                    separator = index;
                }
            }
            if (separator < 0 || separator + 3 >= fields.length) {
                return unreadable(point, number);
            }
            int colon = fields[2].indexOf(':');
            String type = fields[separator + 1];
            boolean fuse = type.equals("fuse") || type.equals("fuseblk") || type.startsWith("fuse.");
            long fuseUser = -1;
            try {
                for (String option : fields[separator + 3].split(",")) {
                    if (fuse && option.startsWith("user_id=")) {
                        fuseUser = uid(option.substring("user_id=".length()));
                    }
                }
                if (fuse && fuseUser < 0) {
                    return unreadable(point, number);
                }
                return new Mount(Integer.parseInt(fields[2].substring(0, colon)),
                        Integer.parseInt(fields[2].substring(colon + 1)), point,
                        Arrays.asList(fields[5].split(",")).contains("noexec"), fuse, fuseUser, 0);
            } catch (NumberFormatException | IndexOutOfBoundsException unparsed) {
                return unreadable(point, number);
            }
        }

        /** A line of mountinfo that cannot be read: only its mount point, if any, is known. */
        static Mount unreadable(byte[] point, int number) {
            return new Mount(0, 0, point, false, false, -1, number);
        }

        /** Whether this mount's point holds the path whose bytes are path. */
        boolean holds(byte[] path) {
            if (pointBytes.length == 1 && pointBytes[0] == '/') {
                return true;
            }
            if (path.length < pointBytes.length
                    || (path.length > pointBytes.length && path[pointBytes.length] != '/')) {
                return false;
            }
            for (int index = 0; index < pointBytes.length; index++) {
                if (path[index] != pointBytes[index]) {
                    return false;
                }
            }
            return true;
        }
    }

    /**
     * The mounts the kernel lists, in its order, lines that cannot be read
     * among them. Without the table no FUSE mount can be ruled out (the
     * test load of the written file answers for noexec, not for who owns
     * what), so a table that cannot be read, or reads empty, as a sandbox
     * may make it, is a refusal.
     */
    static List<Mount> mounts() throws Refusal {
        String name = "/proc/self/mountinfo";
        byte[] table;
        try {
            table = readAll(name);
        } catch (IOException unreadable) {
            throw new Refusal(reason(unreadable) + ": without it no FUSE mount of another account's"
                    + " can be ruled out");
        }
        List<Mount> mounts = new ArrayList<>();
        String[] lines = lines(table);
        for (int index = 0; index < lines.length; index++) {
            if (!lines[index].isEmpty()) {
                mounts.add(Mount.parse(lines[index], index + 1));
            }
        }
        if (mounts.isEmpty()) {
            throw new Refusal(name + " reads empty: without it no FUSE mount of another account's"
                    + " can be ruled out");
        }
        return mounts;
    }

    /**
     * The mount that holds path, whose device is dev (its st_dev): of the
     * mounts of that device whose mount point holds the path, the deepest,
     * the last listed among equals. Matching the device, not only the path,
     * keeps a mount hidden under a later one from answering for it. Where
     * no mount shows the device (a file system that gives st_dev of its
     * own), the deepest mount point that holds the path answers. A line
     * that cannot be read and may describe a mount that holds the path
     * leaves the answer unknown: a refusal.
     */
    static Mount mountOf(List<Mount> mounts, long dev, Path path) throws Refusal {
        // Linux's dev_t, as glibc and musl both split it.
        int major = (int) (((dev >>> 32) & 0xfffff000L) | ((dev >>> 8) & 0xfffL));
        int minor = (int) (((dev >>> 12) & 0xffffff00L) | (dev & 0xffL));
        // The path's own bytes: refuseSplitting made sure its text gives them back.
        byte[] bytes = path.toString().getBytes(pathEncoding());
        Mount ofDevice = null;
        Mount ofPath = null;
        for (Mount mount : mounts) {
            if (mount.unreadableLine > 0) {
                if (mount.pointBytes == null || mount.holds(bytes)) {
                    throw new Refusal("line " + mount.unreadableLine + " of /proc/self/mountinfo cannot be read,"
                            + " and the mount it lists may hold " + path);
                }
                continue;
            }
            if (!mount.holds(bytes)) {
                continue;
            }
            // Mount points that all hold one path nest: the longer is the deeper.
            if (ofPath == null || mount.pointBytes.length >= ofPath.pointBytes.length) {
                ofPath = mount;
            }
            if (mount.major == major && mount.minor == minor
                    && (ofDevice == null || mount.pointBytes.length >= ofDevice.pointBytes.length)) {
                ofDevice = mount;
            }
        }
        return ofDevice != null ? ofDevice : ofPath;
    }

    /** mountinfo writes a blank, a tab, a newline and a backslash as \ and three octal digits. */
    static byte[] unescapeMountField(String field) {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream(field.length());
        for (int index = 0; index < field.length(); index++) {
            if (field.charAt(index) == '\\' && index + 3 < field.length() && isOctal(field, index + 1)
                    && isOctal(field, index + 2) && isOctal(field, index + 3)) {
                bytes.write(Integer.parseInt(field.substring(index + 1, index + 4), 8));
                index += 3;
            } else {
                bytes.write(field.charAt(index));
            }
        }
        return bytes.toByteArray();
    }

    static boolean isOctal(String text, int index) {
        return text.charAt(index) >= '0' && text.charAt(index) <= '7';
    }

    /** Refuses a folder that another user may change (see checkOwned); true when it is sticky. */
    static boolean checkFolder(Path folder, Account account, List<Mount> mounts) throws IOException, Refusal {
        return (checkOwned(folder, account, mounts, true) & STICKY) != 0;
    }

    /** Refuses a file that another user may change: see checkOwned. */
    static void checkFile(Path file, Account account, List<Mount> mounts) throws IOException, Refusal {
        checkOwned(file, account, mounts, false);
    }

    /**
     * Refuses a folder (or a file) that is no folder (no plain file; a link
     * included), whose owner the kernel cannot name, that belongs to neither
     * the user nor root, that its group or others may write (unless, for a
     * folder, it is sticky), or that lies on a FUSE mount that neither the
     * user nor root runs. Returns its mode.
     */
    static int checkOwned(Path path, Account account, List<Mount> mounts, boolean folder)
            throws IOException, Refusal {
        Map<String, Object> attributes = Files.readAttributes(path, "unix:mode,uid,dev,isDirectory,isRegularFile",
                LinkOption.NOFOLLOW_LINKS);
        if (!(Boolean) attributes.get(folder ? "isDirectory" : "isRegularFile")) {
            throw new Refusal(path + " is not a " + (folder ? "folder" : "file") + " (a link or something else)");
        }
        long owner = Integer.toUnsignedLong((Integer) attributes.get("uid"));
        if (owner == account.unmapped) {
            throw new Refusal(path + " shows uid " + owner + ", which this user namespace shows for every owner"
                    + " it does not map: it may be anyone's");
        }
        if (owner != account.uid && owner != 0) {
            throw new Refusal(path + " belongs to uid " + owner + ", who could put another library in its place");
        }
        int mode = (Integer) attributes.get("mode");
        if ((mode & GROUP_OR_OTHERS_WRITE) != 0 && (!folder || (mode & STICKY) == 0)) {
            throw new Refusal(path + " may be written by its group or by others" + (folder ? " and is not sticky" : "")
                    + " (" + String.format("%04o", mode & 07777) + ")");
        }
        Mount mount = mountOf(mounts, (Long) attributes.get("dev"), path);
        if (mount != null && mount.fuse && mount.fuseUser != account.uid && mount.fuseUser != 0) {
            throw new Refusal(path + " is on a FUSE mount at " + mount.point + " that uid " + mount.fuseUser
                    + " runs, whose program says who owns what there");
        }
        return mode;
    }

    /**
     * The library at target: the file there when it is the jar's, else a
     * new one under a temporary name (never reused: each run makes its own)
     * renamed over it.
     */
    static Path written(Path target, byte[] library, Account account, List<Mount> mounts)
            throws IOException, Refusal {
        if (Files.exists(target, LinkOption.NOFOLLOW_LINKS)) {
            checkFile(target, account, mounts);
            if (holdsLibrary(target, library)) {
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
        checkFile(target, account, mounts);
        if (!holdsLibrary(target, library)) {
            throw new Refusal(target + " changed as it was written");
        }
        return target;
    }

    /** Whether file holds the library's bytes; one of another size, however large, is not read. */
    static boolean holdsLibrary(Path file, byte[] library) throws IOException {
        return Files.size(file) == library.length && Arrays.equals(readAll(file.toString()), library);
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
        if (failure instanceof InvalidPathException) {
            return "cannot be a path, as " + encodingNote();
        }
        return failure.getMessage() != null ? failure.getMessage() : failure.toString();
    }

    /** The encoding the JVM turns paths into bytes with: the locale's. */
    static Charset pathEncoding() {
        return Charset.forName(System.getProperty("sun.jnu.encoding", "UTF-8"));
    }

    static String encodingNote() {
        return "this JVM's encoding, " + pathEncoding() + ", cannot write it (a UTF-8 locale would)";
    }

    /** Who runs this JVM, as the kernel tells it, and which uid stands for owners it does not map. */
    static Account account() throws Refusal {
        long uid = -1;
        long mapped = 0;
        try {
            for (String line : lines(readAll("/proc/self/status"))) {
                if (line.startsWith("Uid:")) {
                    uid = uid(words(line)[2]);
                }
            }
            if (uid < 0) {
                throw new Refusal("cannot tell who runs this JVM: /proc/self/status has no Uid line");
            }
            for (String line : lines(readAll("/proc/self/uid_map"))) {
                String[] fields = words(line);
                if (fields.length == 3) {
                    mapped += Long.parseLong(fields[2]);
                }
            }
        } catch (IOException | NumberFormatException | IndexOutOfBoundsException unreadable) {
            throw new Refusal("cannot tell who runs this JVM: " + reason(unreadable));
        }
        if (mapped >= 0xffffffffL) {
            return new Account(uid, -1);
        }
        long overflow = 65534; // the kernel's default, where /proc/sys is hidden
        try {
            overflow = uid(lines(readAll("/proc/sys/kernel/overflowuid"))[0].trim());
        } catch (IOException | NumberFormatException | IndexOutOfBoundsException unreadable) {
            // keep the default
        }
        return new Account(uid, overflow);
    }

    /**
     * The bytes of a file, read as FileInputStream reads them: java.nio's
     * readers load some forty classes that no archive of the JDK's holds,
     * a good part of the launcher's start-up. Each read asks for a whole
     * buffer, as a sysctl wants (it answers end of file at any offset but
     * the first). FileInputStream tells why it cannot open a file only
     * within its message, "NAME (REASON)": the reason is taken out of it.
     */
    static byte[] readAll(String name) throws IOException {
        FileInputStream in;
        try {
            in = new FileInputStream(name);
        } catch (FileNotFoundException unopened) {
            String message = String.valueOf(unopened.getMessage());
            String why = message.startsWith(name + " (") && message.endsWith(")")
                    ? message.substring(name.length() + 2, message.length() - 1) : message;
            if (why.equals("Permission denied")) {
                throw new AccessDeniedException(name);
            }
            throw new FileSystemException(name, null, why);
        }
        try {
            return readFully(in);
        } finally {
            in.close();
        }
    }

    static byte[] readFully(InputStream in) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        byte[] buffer = new byte[16384];
        for (int read; (read = in.read(buffer)) > 0;) {
            bytes.write(buffer, 0, read);
        }
        return bytes.toByteArray();
    }

    /**
     * The lines of a file of the kernel's, one char per byte (ISO-8859-1):
     * its numbers and words are ASCII, and any other byte comes back as it
     * was.
     */
    static String[] lines(byte[] text) {
        return new String(text, StandardCharsets.ISO_8859_1).split("\n");
    }

    /** A uid as the kernel writes it: an unsigned 32-bit number. */
    static long uid(String text) {
        long uid = Long.parseLong(text);
        if (uid < 0 || uid > 0xffffffffL) {
            throw new NumberFormatException("uid " + text + " is not a 32-bit unsigned number");
        }
        return uid;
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

    /**
     * A file of the jar this class came from. The jar is opened by its
     * path, as the class loader's resource URLs would open it, without
     * their URL connections: a dozen classes that no archive of the JDK's
     * holds. The JDK shares one open zip among the readers of a file.
     */
    static byte[] resource(String name) throws Refusal {
        File file = thisJar();
        if (file == null || !file.isFile()) {
            throw new Refusal("this class was not loaded from a jar (" + file + "), and it needs the all jar");
        }
        try (ZipFile jar = new ZipFile(file)) {
            ZipEntry entry = jar.getEntry(name);
            if (entry == null) {
                throw new Refusal("this jar lacks " + name + ": is it the all jar?");
            }
            try (InputStream in = jar.getInputStream(entry)) {
                return readFully(in);
            }
        } catch (IOException unreadable) {
            throw new Refusal("cannot read " + name + " from this jar: " + reason(unreadable));
        }
    }
}
