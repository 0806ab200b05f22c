package com.qel.tq.classloader;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.net.URISyntaxException;
import java.nio.charset.CharsetEncoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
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
import com.qel.tq.classloader.ProcFiles.Account;
import com.qel.tq.classloader.ProcFiles.Mount;
import com.qel.tq.classloader.ProcFiles.MountTable;
import com.qel.tq.classloader.ProcFiles.UnreadableLine;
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
 * program answers what it likes, nor one whose kernel side checks no mode.
 * Mounts move: the table is read before any place is looked at and again
 * after the test load, and the path holds only if it is the same path
 * then; storage that root mounted from another account's file or folders
 * (a loop device, an overlay's layers) is held to the same rules, and a
 * placement that hangs on a file system that does not answer is ended.
 * The file is the jar's own bytes:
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
    private static final int LOOP_MAJOR = 7;
    private static final String TEMPORARY_PREFIX = ".libclassloaderdump";
    private static final String TEMPORARY_SUFFIX = ".part";
    /** Far longer than any run takes to write its temporary file. */
    private static final long STALE_TEMPORARY_MILLIS = 10 * 60 * 1000L;
    /**
     * How long the placement may take: it reads a few files and writes one,
     * in well under a second even under emulation, so a run that takes
     * longer waits on a file system that does not answer.
     */
    static final int PLACEMENT_SECONDS = 10;
    /** What the launcher looks at now, for the line that ends a placement that hangs. */
    static volatile Path lookingAt;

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

    /**
     * Ends the JVM with one line when the placement hangs: a stat on a FUSE
     * mount whose program has stopped, or a network share that is gone,
     * never returns, and the JVM that waits for the path would wait with it.
     * A thread of its own, since the one that hangs cannot be woken.
     */
    static final class TimeBound extends Thread {
        TimeBound() {
            super("classloaderdump time bound");
            setDaemon(true);
        }

        @Override
        public void run() {
            try {
                Thread.sleep(PLACEMENT_SECONDS * 1000L);
            } catch (InterruptedException done) {
                return;
            }
            System.err.println("classloaderdump: no answer within " + PLACEMENT_SECONDS + " s from the file system"
                    + " at " + lookingAt + " (a FUSE program that has stopped, or a share that is gone): giving up");
            Runtime.getRuntime().halt(1);
        }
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
                TimeBound bound = new TimeBound();
                bound.start();
                Path path = agentPath(args.length == 3 ? args[2] : null);
                bound.interrupt();
                print(path + "\n");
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
        CharsetEncoder encoder = ProcFiles.pathEncoding().newEncoder();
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
            String[] fields = ProcFiles.words(line);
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
        Account account;
        try {
            account = ProcFiles.account();
        } catch (IOException unreadable) {
            throw new Refusal("cannot tell who runs this JVM: " + reason(unreadable));
        }
        MountTable table = mountTable(null);

        if (chosen != null) {
            if (chosen.isEmpty()) {
                throw new Refusal("--dir names no folder");
            }
            try {
                return placed(Paths.get(chosen).toAbsolutePath(), name, library, account, table);
            } catch (Refusal | IOException | InvalidPathException failure) {
                throw new Refusal("refusing " + chosen + ": " + reason(failure));
            }
        }
        for (Candidate candidate : candidates(account.uid)) {
            try {
                if (candidate.unusable != null) {
                    throw new Refusal(candidate.unusable);
                }
                return placed(candidate.folder, name, library, account, table);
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
            throw new Refusal(text + " holds a name that this JVM's encoding, " + ProcFiles.pathEncoding()
                    + ", does not write back as the bytes it read (a UTF-8 locale would)");
        }
    }

    /**
     * The library in folder/name/, made there when missing: the file there
     * when its bytes are the jar's, else a new one. Step by step: the path
     * made canonical, nothing made before the folders that already exist
     * have passed, the file written and loaded once, and last the whole
     * path looked at again, against a mount table read after all that.
     */
    static Path placed(Path folder, String name, byte[] library, Account account, MountTable table)
            throws IOException, Refusal {
        Path real = canonical(folder, account, table);
        Path target = real.resolve(name).resolve(LIBRARY);
        refuseSplitting(target);
        List<Checked> folders = madeAndChecked(real.resolve(name), account, table);
        Checked file = written(target, library, account, table);
        testLoad(target);
        refuseChanged(folders, file, table, account);
        noteSticky(folders);
        return target;
    }

    /**
     * What a folder or the library's file was when it was checked: its
     * place, its bytes as the kernel compares them, its device and inode,
     * its mode, and the mount that holds it.
     */
    static final class Checked {
        final Path path;
        final byte[] bytes;
        final long dev;
        final Object inode;
        final int mode;
        final Mount mount;

        Checked(Path path, byte[] bytes, long dev, Object inode, int mode, Mount mount) {
            this.path = path;
            this.bytes = bytes;
            this.dev = dev;
            this.inode = inode;
            this.mode = mode;
            this.mount = mount;
        }
    }

    /**
     * folder without a link or a '.' or '..' in the part of it that
     * exists, followed by the names that do not exist yet. Every name is
     * held to the mount table before it is looked at (see look), so that
     * neither a link nor a FUSE program can lead the launcher where the
     * table says it may not go.
     */
    static Path canonical(Path folder, Account account, MountTable table) throws IOException, Refusal {
        // Names as Paths, not Strings: a Path keeps the bytes it was made
        // of, which a String may not give back (see refuseSplitting).
        Deque<Path> names = new ArrayDeque<>();
        for (Path part : folder) {
            names.add(part);
        }
        Path current = folder.getRoot();
        Path missing = null;
        int links = 0;
        while (!names.isEmpty()) {
            Path part = names.removeFirst();
            boolean dot = part.toString().equals(".");
            boolean dotDot = part.toString().equals("..");
            if (missing != null) {
                if (dot || dotDot) {
                    throw new Refusal(folder + " has " + part + " below its last existing folder");
                }
                missing = missing.resolve(part);
            } else if (dotDot) {
                current = current.getParent() != null ? current.getParent() : current;
            } else if (!dot) {
                Path next = current.resolve(part);
                Map<String, Object> attributes = look(next, account, table);
                if (attributes == null) {
                    missing = next;
                } else if ((Boolean) attributes.get("isSymbolicLink")) {
                    if (++links > 40) {
                        throw new Refusal(folder + " leads through more than 40 links");
                    }
                    Path target = Files.readSymbolicLink(next);
                    List<Path> ahead = new ArrayList<>();
                    for (Path targetPart : target) {
                        ahead.add(targetPart);
                    }
                    for (int index = ahead.size() - 1; index >= 0; index--) {
                        names.addFirst(ahead.get(index));
                    }
                    if (target.isAbsolute()) {
                        current = folder.getRoot();
                    }
                } else {
                    current = next;
                }
            }
        }
        return missing != null ? missing : current;
    }

    /**
     * The attributes of path itself (no link followed), or null where there
     * is nothing. The table is consulted first, by path, because a stat is
     * itself a question to a FUSE program: one that has stopped answering
     * holds the launcher until the kernel gives up, so a place the table
     * says is another account's FUSE mount is never looked at. What was
     * mounted after the table was read, the time bound answers for.
     */
    static Map<String, Object> look(Path path, Account account, MountTable table) throws IOException, Refusal {
        byte[] bytes = bytes(path);
        for (UnreadableLine line : table.unreadable) {
            if (line.mayHold(bytes)) {
                throw new Refusal("line " + line.number + " of " + ProcFiles.MOUNTINFO + " cannot be read,"
                        + " and the mount it lists may hold " + path);
            }
        }
        for (Mount mount : table.fuse) {
            if (mount.holds(bytes)) {
                refuseFuse(path, mount, account);
            }
        }
        lookingAt = path;
        try {
            return Files.readAttributes(path, "unix:mode,uid,dev,ino,isDirectory,isRegularFile,isSymbolicLink",
                    LinkOption.NOFOLLOW_LINKS);
        } catch (NoSuchFileException nothing) {
            return null;
        }
    }

    /**
     * Refuses path on a FUSE mount whose owners and modes bind nobody: one
     * that neither the user nor root runs (its program answers who owns
     * what), and one that others may reach whose kernel side checks no
     * mode, whoever runs it.
     */
    static void refuseFuse(Path path, Mount mount, Account account) throws Refusal {
        if (mount.fuse && mount.fuseUser != account.uid && mount.fuseUser != 0) {
            throw new Refusal(path + " is on a FUSE mount at " + mount.point + " that uid " + mount.fuseUser
                    + " runs, whose program says who owns what there");
        }
        if (mount.fuseChecksNothing) {
            throw new Refusal(path + " is on a FUSE mount at " + mount.point + " that checks no permission"
                    + " (allow_other without default_permissions): anyone who reaches it may change what is there");
        }
    }

    /**
     * Every folder from the root down to leaf, made owner-only where
     * missing, each checked as it comes (checkFolder), in that order.
     */
    static List<Checked> madeAndChecked(Path leaf, Account account, MountTable table) throws IOException, Refusal {
        List<Checked> folders = new ArrayList<>();
        Path folder = leaf.getRoot();
        folders.add(checkFolder(folder, null, account, table));
        for (Path part : leaf) {
            folder = folder.resolve(part);
            if (look(folder, account, table) == null) {
                try {
                    Files.createDirectory(folder, PosixFilePermissions.asFileAttribute(OWNER_ONLY));
                } catch (FileAlreadyExistsException raced) {
                    // Another JVM made it first: checked below like any other.
                }
            }
            folders.add(checkFolder(folder, folders.get(folders.size() - 1), account, table));
        }
        return folders;
    }

    /**
     * Refuses a folder that another account may change (checkOwned), that
     * lies on a noexec mount, that has a device of its own with no mount
     * listed there (something mounted since the table was read), or whose
     * mount's storage another account may change (checkStorage).
     */
    static Checked checkFolder(Path folder, Checked parent, Account account, MountTable table)
            throws IOException, Refusal {
        Checked checked = checkOwned(folder, account, table, true);
        if (checked.mount != null && checked.mount.noexec) {
            throw new Refusal(checked.mount.point + " is mounted noexec, so no library there can be loaded");
        }
        if (parent != null && checked.dev != parent.dev && !listedAt(table, checked.bytes)
                && !isSubvolume(checked, parent)) {
            throw new Refusal(folder + " is on device " + device(checked.dev) + ", not its parent's, and no mount"
                    + " is listed there: it was mounted after the mount table was read");
        }
        if (checked.mount != null && (parent == null || parent.mount != checked.mount)) {
            checkStorage(checked.mount, account, table);
        }
        return checked;
    }

    static boolean listedAt(MountTable table, byte[] path) {
        for (Mount mount : table.mounts) {
            if (mount.isAt(path)) {
                return true;
            }
        }
        return false;
    }

    /**
     * A btrfs subvolume's root has a device of its own without a mount:
     * it is inode 256 (the first a btrfs tree gives out) of a folder whose
     * parent is on btrfs.
     */
    static boolean isSubvolume(Checked folder, Checked parent) {
        return parent.mount != null && parent.mount.type.equals("btrfs")
                && Long.valueOf(256).equals(folder.inode);
    }

    /**
     * Refuses a mount whose storage another account may change under it,
     * though root made it: a loop device's backing file, and an overlay's
     * layers, are held to the rules of the path itself. A layer that this
     * process cannot see (a container's root, whose layers are the host's)
     * is taken on trust, as is every other block device.
     */
    static void checkStorage(Mount mount, Account account, MountTable table) throws IOException, Refusal {
        String what = "the " + mount.type + " mount at " + mount.point;
        byte[] backing;
        try {
            backing = ProcFiles.loopBackingFile(mount.major, mount.minor);
        } catch (IOException unreadable) {
            throw new Refusal(what + " is on a loop device whose backing file cannot be read: " + reason(unreadable));
        }
        if (backing == null && mount.major == LOOP_MAJOR) {
            throw new Refusal(what + " is on a loop device whose backing file the kernel does not name");
        }
        if (backing != null) {
            checkLayer(what + " is backed by ", ProcFiles.decoded(backing), false, account, table);
        }
        if (mount.type.equals("overlay")) {
            for (String option : new String[] {"lowerdir", "lowerdir+", "datadir+", "upperdir", "workdir"}) {
                for (byte[] value : mount.option(option)) {
                    for (String layer : layers(value)) {
                        checkLayer(what + " takes its " + option + " from ", layer, true, account, table);
                    }
                }
            }
        }
    }

    /** An overlay's layer list: folders split at ':', where "\:" is a ':' of a name. */
    static List<String> layers(byte[] value) {
        List<String> layers = new ArrayList<>();
        ByteArrayOutputStream layer = new ByteArrayOutputStream();
        for (int index = 0; index <= value.length; index++) {
            if (index == value.length || value[index] == ':') {
                if (layer.size() > 0) {
                    layers.add(ProcFiles.decoded(layer.toByteArray()));
                }
                layer.reset();
            } else if (value[index] == '\\' && index + 1 < value.length) {
                layer.write(value[++index]);
            } else {
                layer.write(value[index]);
            }
        }
        return layers;
    }

    /**
     * Refuses the storage at name (a folder, or with folder false a file),
     * made canonical, where any folder above it or it itself fails
     * checkOwned; what this process cannot see passes, on trust.
     */
    static void checkLayer(String what, String name, boolean folder, Account account, MountTable table)
            throws IOException, Refusal {
        Path layer;
        try {
            Path named = Paths.get(name);
            if (!named.isAbsolute()) {
                throw new Refusal("it is no absolute path");
            }
            layer = canonical(named, account, table);
        } catch (InvalidPathException | Refusal failure) {
            throw new Refusal(what + name + ", which cannot be checked: " + reason(failure));
        }
        if (look(layer, account, table) == null) {
            return;
        }
        try {
            Path above = layer.getRoot();
            checkOwned(above, account, table, true);
            for (Path part : layer) {
                above = above.resolve(part);
                checkOwned(above, account, table, folder || !above.equals(layer));
            }
        } catch (Refusal refusal) {
            throw new Refusal(what + name + ", and " + refusal.getMessage());
        }
    }

    /** Refuses a file that another account may change: see checkOwned. */
    static Checked checkFile(Path file, Account account, MountTable table) throws IOException, Refusal {
        return checkOwned(file, account, table, false);
    }

    /**
     * Refuses a folder (or a file) that is no folder (no plain file; a link
     * included), whose owner the kernel cannot name, that belongs to neither
     * the user nor root, that its group or others may write (unless, for a
     * folder, it is sticky), or that lies on a FUSE mount whose owners bind
     * nobody (refuseFuse), the mount that holds it told by its device.
     */
    static Checked checkOwned(Path path, Account account, MountTable table, boolean folder)
            throws IOException, Refusal {
        Map<String, Object> attributes = look(path, account, table);
        if (attributes == null) {
            throw new NoSuchFileException(path.toString());
        }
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
        long dev = (Long) attributes.get("dev");
        byte[] bytes = bytes(path);
        Mount mount = mountOf(table, dev, bytes);
        if (mount != null) {
            refuseFuse(path, mount, account);
        }
        return new Checked(path, bytes, dev, attributes.get("ino"), mode, mount);
    }

    /**
     * The mount that holds the path whose bytes are path, whose device is
     * dev (its st_dev): of the mounts of that device whose mount point holds
     * the path, the deepest, the last listed among equals. Matching the
     * device, not only the path, keeps a mount hidden under a later one from
     * answering for it. Where no mount shows the device (a file system that
     * gives st_dev of its own), the deepest mount point that holds the path
     * answers.
     */
    static Mount mountOf(MountTable table, long dev, byte[] path) {
        int major = major(dev);
        int minor = minor(dev);
        Mount ofDevice = null;
        Mount ofPath = null;
        for (Mount mount : table.holding(path)) {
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

    // Linux's dev_t, as glibc and musl both split it.
    static int major(long dev) {
        return (int) (((dev >>> 32) & 0xfffff000L) | ((dev >>> 8) & 0xfffL));
    }

    static int minor(long dev) {
        return (int) (((dev >>> 12) & 0xffffff00L) | (dev & 0xffL));
    }

    static String device(long dev) {
        return major(dev) + ":" + minor(dev);
    }

    /** A path's own bytes: refuseSplitting makes sure that its text gives them back. */
    static byte[] bytes(Path path) {
        return path.toString().getBytes(ProcFiles.pathEncoding());
    }

    /**
     * The mounts the kernel lists now (before, where its text is the same as
     * then). Without the table no FUSE mount can
     * be ruled out (the test load of the written file answers for noexec,
     * not for who owns what), so a table that cannot be read, or reads
     * empty, as a sandbox may make it, is a refusal.
     */
    static MountTable mountTable(MountTable before) throws Refusal {
        MountTable table;
        try {
            table = ProcFiles.mountTable(before);
        } catch (IOException unreadable) {
            throw new Refusal(reason(unreadable) + ": without it no FUSE mount of another account's"
                    + " can be ruled out");
        }
        if (table.isEmpty()) {
            throw new Refusal(ProcFiles.MOUNTINFO + " reads empty: without it no FUSE mount of another account's"
                    + " can be ruled out");
        }
        return table;
    }

    /**
     * The library at target: the file there when it is the jar's, else a
     * new one under a temporary name (never reused: each run makes its own)
     * renamed over it. A temporary file that a killed run left is removed
     * once no run could still be writing it.
     */
    static Checked written(Path target, byte[] library, Account account, MountTable table)
            throws IOException, Refusal {
        if (look(target, account, table) != null) {
            Checked existing = checkFile(target, account, table);
            if (holdsLibrary(target, library)) {
                return existing;
            }
        }
        removeStaleTemporaries(target.getParent());
        Path temporary = Files.createTempFile(target.getParent(), TEMPORARY_PREFIX, TEMPORARY_SUFFIX,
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
        Checked file = checkFile(target, account, table);
        if (!holdsLibrary(target, library)) {
            throw new Refusal(target + " changed as it was written");
        }
        return file;
    }

    /**
     * Removes the temporary files in folder that are older than a run
     * could take to write one: a run killed before its rename leaves its
     * file, which no later run would take (each makes its own name).
     */
    static void removeStaleTemporaries(Path folder) {
        String[] names = folder.toFile().list();
        long stale = System.currentTimeMillis() - STALE_TEMPORARY_MILLIS;
        for (String name : names == null ? new String[0] : names) {
            if (name.startsWith(TEMPORARY_PREFIX) && name.endsWith(TEMPORARY_SUFFIX)) {
                Path temporary = folder.resolve(name);
                try {
                    if (Files.isRegularFile(temporary, LinkOption.NOFOLLOW_LINKS)
                            && Files.getLastModifiedTime(temporary, LinkOption.NOFOLLOW_LINKS).toMillis() < stale) {
                        Files.deleteIfExists(temporary);
                    }
                } catch (IOException gone) {
                    // Another run removed it first, or it is not ours to remove: it never matters.
                }
            }
        }
    }

    /**
     * Loads the library once: what the mounts say is not all that may
     * forbid mapping a file executable (a security module, say).
     */
    static void testLoad(Path library) throws Refusal {
        try {
            System.load(library.toString());
        } catch (UnsatisfiedLinkError | RuntimeException unloadable) {
            throw new Refusal("the library written there cannot be loaded: " + unloadable.getMessage());
        }
    }

    /**
     * Refuses the path where, by the mount table read now, after the
     * checks, the writing and the test load, it is not the path that was
     * checked: a mount made or taken away on it since the first table
     * (a FUSE squat that came and went), or a folder that is now another
     * (its device or inode changed).
     */
    static void refuseChanged(List<Checked> folders, Checked file, MountTable before, Account account)
            throws IOException, Refusal {
        MountTable after = mountTable(before);
        if (!sameMounts(before.holding(file.bytes), after.holding(file.bytes))) {
            throw new Refusal("the mounts on " + file.path + " changed while it was placed:"
                    + " something was mounted or unmounted on the way to it");
        }
        for (Checked checked : folders) {
            Map<String, Object> now = look(checked.path, account, after);
            if (now == null || (Long) now.get("dev") != checked.dev || !checked.inode.equals(now.get("ino"))) {
                throw new Refusal(checked.path + " is no longer the folder that was checked: it changed while the"
                        + " library was placed");
            }
        }
        // Its folder is the user's alone: only another of the user's own
        // runs may have renamed the same bytes over it since.
        checkFile(file.path, account, after);
    }

    static boolean sameMounts(List<Mount> before, List<Mount> after) {
        if (before.size() != after.size()) {
            return false;
        }
        for (int index = 0; index < before.size(); index++) {
            if (before.get(index).id != after.get(index).id) {
                return false;
            }
        }
        return true;
    }

    /**
     * A path below a sticky folder (/tmp) holds only while that folder
     * keeps it: once it is cleaned, anyone may make the path again, so the
     * user is told not to keep it.
     */
    static void noteSticky(List<Checked> folders) {
        Path sticky = null;
        for (Checked folder : folders) {
            if ((folder.mode & STICKY) != 0) {
                sticky = folder.path;
            }
        }
        if (sticky != null) {
            System.err.println("classloaderdump: this path lies below " + sticky + ", where anyone may make folders:"
                    + " it holds only until " + sticky + " is cleaned, so ask for it at every start, do not store it");
        }
    }

    /** Whether file holds the library's bytes; one of another size, however large, is not read. */
    static boolean holdsLibrary(Path file, byte[] library) throws IOException {
        return Files.size(file) == library.length && Arrays.equals(ProcFiles.readAll(file.toString()), library);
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

    static String encodingNote() {
        return "this JVM's encoding, " + ProcFiles.pathEncoding() + ", cannot write it (a UTF-8 locale would)";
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
                return ProcFiles.readFully(in);
            }
        } catch (IOException unreadable) {
            throw new Refusal("cannot read " + name + " from this jar: " + reason(unreadable));
        }
    }
}
