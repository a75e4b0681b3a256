"""Power cuts after any one call: a run is recorded (librecorder.so, LD_PRELOAD), and the tree is
rebuilt as the disk would hold it had the power gone off right after call k.

    rec = record([dvu, "fsort"], root, cwd=home, env=env)   # runs the command, keeps its calls
    rec.check_replay()                  # the calls replayed give the tree the run left, byte for byte
    for k in rec.points():              # 0 (before the first call) .. len(rec.ops)
        tree = rec.crash(k, "lost", rng)
        materialise(tree, root)         # the board as the power cut left it

The models of what a power cut keeps:
  lost     every write not synced (fsync, fdatasync, sync, syncfs) is lost; names (create, rename,
           unlink, mkdir) are on the disk at once, in order.
  dirsync  as lost, but a change of names is kept only once its directory was synced.
  prefix   names at once; of each file's writes since its last sync a random number is kept, in
           order, each write whole (the pages model tears them).
  pages    names at once; each 4 KiB page of a file is as synced or as last written, at random, and
           its length one or the other.
sync_file_range promises nothing to a power cut here (DRAVELON_SYNC=full is set for the runs).
"""
import hashlib
import os
import random
import shutil
import subprocess

MODELS = ("lost", "dirsync", "prefix", "pages")
PAGE = 4096


def library():
    build = os.environ.get("DRAVELON_BUILD_DIR") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "build")
    return os.path.join(build, "tests", "librecorder.so")


def scan(root):
    """(files {rel: (bytes, inode, mode)}, directories {rel}) of everything under root."""
    files, dirs = {}, set()
    for folder, subdirs, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel != ".":
            dirs.add(rel)
        for name in names:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = (f.read(), st.st_ino, st.st_mode & 0o7777)
    return files, dirs


class Obj:
    __slots__ = ("vol", "dur", "pending")

    def __init__(self, data=b""):
        self.vol = bytearray(data)
        self.dur = bytes(data)
        self.pending = []

    def apply(self, op, buffer):
        if op[0] == "W":
            _, offset, data = op
            if len(buffer) < offset:
                buffer.extend(bytes(offset - len(buffer)))
            buffer[offset:offset + len(data)] = data
        else:
            _, length = op
            if length < len(buffer):
                del buffer[length:]
            else:
                buffer.extend(bytes(length - len(buffer)))


def parent(path):
    return os.path.dirname(path)


class Recording:
    def __init__(self, root, initial, dirs, lines, result):
        self.root = root
        self.initial = initial
        self.initial_dirs = dirs
        self.result = result
        self.ops = [self._parse(line) for line in lines if line]
        self._states = None

    def _parse(self, line):
        fields = line.split(" ")
        pid, kind, args = int(fields[0]), fields[1], fields[2:]
        rel = lambda h: None if h == "" else self._rel(bytes.fromhex(h).decode("utf-8", "surrogateescape"))
        if kind == "W":
            return (kind, int(args[0]), int(args[1]), bytes.fromhex(args[2]) if len(args) > 2 else b"", pid)
        if kind in ("T", "F"):
            return (kind, int(args[0]), int(args[1]), pid)
        if kind == "S":
            return (kind, int(args[0]), pid)
        if kind == "C":
            return (kind, rel(args[0]), int(args[1]), pid)
        if kind in ("R", "L"):
            return (kind, rel(args[0]), rel(args[1] if len(args) > 1 else ""), pid)
        if kind in ("U", "M", "X", "D", "P"):
            return (kind, rel(args[0]), pid)
        if kind == "A":
            return (kind, pid)
        raise ValueError("unknown recorded call %r" % line)

    def _rel(self, path):
        return os.path.relpath(path, self.root)

    def describe(self, k):
        """The call k (1-based) in words, for a report."""
        if k == 0:
            return "before the first call"
        op = self.ops[k - 1]
        kind = op[0]
        names = {"W": "write", "T": "truncate", "S": "sync", "D": "directory sync", "A": "sync all",
                 "F": "sync_file_range", "C": "create", "R": "rename", "L": "link", "U": "unlink",
                 "M": "mkdir", "X": "rmdir", "P": "mode change"}
        if kind in ("W", "T", "S", "F"):
            path = self._inode_names.get(k, "?")
            extra = " %d bytes at %d" % (len(op[3]), op[2]) if kind == "W" else ""
            return "after call %d: %s of %s%s" % (k, names[kind], path, extra)
        return "after call %d: %s %s" % (k, names[kind], " -> ".join(str(a) for a in op[1:-1]))

    # ---- the replay

    def _replay(self):
        """Walks the calls once; after each (and before the first) stores what each model needs."""
        objs = {}
        names = {}
        inode = {}
        for rel, (data, ino, _) in self.initial.items():
            if ino not in inode:
                inode[ino] = len(objs)
                objs[len(objs)] = Obj(data)
            names[rel] = inode[ino]
        dirs = set(self.initial_dirs)
        durable_names = dict(names)
        durable_dirs = set(dirs)
        waiting = []          # [set of directories not yet synced, call] for the dirsync model
        states = []
        self._inode_names = {}

        def apply_names(call, names, dirs):
            kind = call[0]
            if kind == "C":
                names[call[1]] = call[3]
            elif kind == "R":
                src, dst = call[1], call[2]
                if src is None:
                    raise AssertionError("a file was moved in from outside the board: %r" % (call,))
                if src in names:
                    obj = names.pop(src)
                    if dst is not None:
                        names[dst] = obj
                elif src in dirs:
                    moved = [p for p in names if p.startswith(src + os.sep)]
                    for p in moved:
                        obj = names.pop(p)
                        if dst is not None:
                            names[dst + p[len(src):]] = obj
                    for d in [d for d in dirs if d == src or d.startswith(src + os.sep)]:
                        dirs.discard(d)
                        if dst is not None:
                            dirs.add(dst + d[len(src):])
            elif kind == "L":
                if call[1] in names and call[2] is not None:
                    names[call[2]] = names[call[1]]
            elif kind == "U":
                names.pop(call[1], None)
            elif kind == "M":
                dirs.add(call[1])
            elif kind == "X":
                dirs.discard(call[1])

        def snapshot():
            states.append((dict(names), set(dirs), dict(durable_names), set(durable_dirs),
                           {i: (o.dur, bytes(o.vol), list(o.pending)) for i, o in objs.items()}))

        snapshot()
        for k, call in enumerate(self.ops, 1):
            kind = call[0]
            if kind in ("W", "T", "S", "F"):
                ino = call[1]
                if ino not in inode:
                    raise AssertionError("call %d: %s on inode %d that no recorded open made" % (k, kind, ino))
                obj = objs[inode[ino]]
                self._inode_names[k] = next((p for p, i in names.items() if i == inode[ino]), "(unlinked)")
                if kind == "W":
                    op = ("W", call[2], call[3])
                    obj.apply(op, obj.vol)
                    obj.pending.append(op)
                elif kind == "T":
                    op = ("T", call[2])
                    obj.apply(op, obj.vol)
                    obj.pending.append(op)
                elif kind == "S":
                    obj.dur = bytes(obj.vol)
                    obj.pending = []
            elif kind == "A":
                for obj in objs.values():
                    obj.dur = bytes(obj.vol)
                    obj.pending = []
                for _, c in waiting:
                    apply_names(c, durable_names, durable_dirs)
                waiting = []
            elif kind == "D":
                for w in waiting:
                    w[0].discard(call[1])
                still = []
                for w in waiting:
                    if w[0]:
                        still.append(w)
                    else:
                        apply_names(w[1], durable_names, durable_dirs)
                waiting = still
            elif kind == "P":
                pass
            else:
                if kind == "C":
                    obj_id = len(objs)
                    objs[obj_id] = Obj()
                    inode[call[2]] = obj_id
                    call = ("C", call[1], call[2], obj_id)
                apply_names(call, names, dirs)
                involved = {parent(p) for p in call[1:3] if isinstance(p, str)} if kind in ("R", "L") \
                    else {parent(call[1])}
                waiting.append([involved, call])
            snapshot()
        self._states = states

    def points(self):
        return range(len(self.ops) + 1)

    def crash(self, k, model, rng=None):
        """{rel path: bytes}, {rel dirs}: the tree after a power cut right after call k."""
        if self._states is None:
            self._replay()
        names, dirs, dnames, ddirs, objs = self._states[k]
        rng = rng or random.Random(k)
        if model == "dirsync":
            names, dirs = dnames, ddirs
        tree = {}
        for path, obj_id in sorted(names.items()):
            if parent(path) not in dirs and parent(path) not in ("", "."):
                continue
            dur, vol, pending = objs[obj_id]
            if model in ("lost", "dirsync"):
                data = dur
            elif model == "prefix":
                data = bytearray(dur)
                keep = rng.randint(0, len(pending))
                helper = Obj()
                for op in pending[:keep]:
                    helper.apply(op, data)
                data = bytes(data)
            elif model == "pages":
                if not pending:
                    data = dur
                else:
                    length = rng.choice((len(dur), len(vol)))
                    out = bytearray()
                    for start in range(0, length, PAGE):
                        source = dur if rng.random() < 0.5 else vol
                        n = min(PAGE, length - start)
                        page = source[start:start + n]
                        out += page + bytes(n - len(page))
                    data = bytes(out)
            else:
                raise ValueError(model)
            tree[path] = data
        return tree, set(dirs)

    def final(self):
        """The tree as the calls replayed leave it (what the page cache held at the end)."""
        if self._states is None:
            self._replay()
        names, dirs, _, _, objs = self._states[-1]
        return {p: objs[i][1] for p, i in names.items()}, set(dirs)

    def check_replay(self):
        """The replayed calls give the files the run left, byte for byte: no changing call was missed."""
        files, dirs = scan(self.root)
        got, got_dirs = self.final()
        actual = {p: d for p, (d, _, _) in files.items()}
        if got != actual:
            missing = sorted(set(actual) ^ set(got))
            differ = sorted(p for p in set(actual) & set(got) if actual[p] != got[p])
            raise AssertionError("the recorded calls do not give the tree the run left: names %r, bytes of %r"
                                 % (missing[:5], differ[:5]))
        if got_dirs != dirs:
            raise AssertionError("the recorded calls give the directories %r, the run left %r"
                                 % (sorted(got_dirs ^ dirs)[:5], None))


def record(command, root, cwd=None, env=None, input=b"", timeout=300):
    """Runs command with the recorder on everything under root; returns the Recording."""
    root = os.path.realpath(root)
    initial, dirs = scan(root)
    log = root + ".calls"
    if os.path.exists(log):
        os.remove(log)
    env = dict(env or os.environ)
    env["LD_PRELOAD"] = library()
    env["POWERLOSS_ROOT"] = root
    env["POWERLOSS_LOG"] = log
    env["DRAVELON_SYNC"] = "full"
    result = subprocess.run(command, cwd=cwd or root, env=env, input=input, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=timeout)
    lines = []
    if os.path.exists(log):
        with open(log) as f:
            lines = f.read().split("\n")
        os.remove(log)
    rec = Recording(root, {p: v for p, v in initial.items()}, dirs, lines, result)
    rec.modes = {p: m for p, (_, _, m) in initial.items()}
    return rec


def materialise(tree, root, modes=None):
    """Empties root and writes the tree (files, directories) into it."""
    files, dirs = tree
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    for d in sorted(dirs, key=len):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    for path, data in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        if modes and path in modes:
            os.chmod(full, modes[path])


def restore(rec, root=None):
    """Puts the tree back as it was before the recorded run."""
    materialise(({p: d for p, (d, _, _) in rec.initial.items()}, rec.initial_dirs), root or rec.root, rec.modes)


def tree_key(tree):
    h = hashlib.sha1()
    files, dirs = tree
    for p in sorted(files):
        h.update(p.encode("utf-8", "surrogateescape") + b"\0" + hashlib.sha1(files[p]).digest())
    for d in sorted(dirs):
        h.update(b"D" + d.encode("utf-8", "surrogateescape"))
    return h.hexdigest()


def sweep(rec, models, check, points=None, seed=0, samples=1):
    """For each model and crash point: the tree after the power cut, put in place at rec.root, then
    check(k, model, tree) (which runs the next normal run and raises AssertionError when the result
    is wrong). Trees already checked are not checked again. Returns {model: [(k, message)]}, the
    failures, and {model: number of distinct trees checked}."""
    failures = {m: [] for m in models}
    checked = {m: 0 for m in models}
    outcome = {}
    for model in models:
        for k in (points if points is not None else rec.points()):
            for sample in range(samples if model in ("prefix", "pages") else 1):
                rng = random.Random("%d:%s:%d:%d" % (seed, model, k, sample))
                tree = rec.crash(k, model, rng)
                key = (tree_key(tree), k == len(rec.ops))   # a check may ask more of the end
                if key not in outcome:
                    materialise(tree, rec.root, rec.modes)
                    try:
                        check(k, model, tree)
                        outcome[key] = None
                    except AssertionError as error:
                        outcome[key] = str(error)
                    checked[model] += 1
                if outcome[key] is not None:
                    failures[model].append((k, outcome[key]))
                    break
    return failures, checked
