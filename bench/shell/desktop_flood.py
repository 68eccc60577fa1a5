#!/usr/bin/env python3
"""Flood harness for the desktop program.

A scripted loopback IRC server registers ombrelirc, lets it join #flood (5,000 members by NAMES), then
sends a pregenerated flood into that channel, which is the one on screen, and a final PING. The time
from the first flood line to the client's PONG gives lines per second. The program runs under its own
Xvfb; peak memory is its VmHWM. A probe asks the instance channel (served by the GUI thread, like the
window's input) every few milliseconds during the flood; its slowest answer is the longest pause. The
peers get no probe, so --compare probes only the flood (--probed NAME: a build probed in every case).

Other cases (--case): "paced" sends ordinary chat lines in small writes with a pause between them
(--lines 2000 --writes 400 --members 50 by default for it) and reports the CPU seconds the program spent;
"joins" sends --lines JOINs of new members into the channel and reports their time and CPU.

The client "qtfloor" (bench/shell/QtFloor.cpp) is the least Qt 6 Widgets window that shows the same
session; "qtfloor:OPTION,..." runs a variant of it: WxH (window size), nobold, latin (no Japanese drawn),
list (the view as a QListView), noshm (Qt's X backing store without MIT-SHM), noftcache (no glyph cache in
Qt's FreeType engine).
"""

import argparse
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CHANNEL = "#flood"
NICK = "taro"
INSTANCE_NAME = "XumndgHSJ_wfiYYCEqViv"
WAIT_S = 60

# Plain and control-coded chat lines (bold, colour, a URL); each goes out in both wire encodings.
TEXTS = [
    "おはようございます。今夜のオフ会は二十時からです",
    "\x02重要\x02: サーバーの移転は来週の月曜日 https://example.jp/news",
    "\x0304赤い字\x03と普通の字が混ざった発言です",
    "それ、いいですね。また後で話しましょう",
    "昨日の試合、見ましたか？最後の五分がすごかった",
    "ログを読み返したら、その話は先週もしていましたよ",
    "了解です。資料は共有フォルダに置いておきます",
    "今から帰ります。駅前のコンビニで何か買っていきましょうか",
    "このチャンネルの話題は日本語の文字コードについてです",
    "ｶﾀｶﾅの半角と全角、どちらが読みやすいでしょうか",
    "lol それは知らなかった、ありがとう",
    "明日の天気は晴れのち曇り、夕方から雨が降るそうです",
]


def prefix(nick):
    return f":{nick}!{nick}@pc.example.jp"


class Churn:
    """JOIN/PART/NICK/QUIT of outsiders, ending with every outsider gone again."""

    def __init__(self, outsiders):
        self.outside = [f"o{i}" for i in range(outsiders)]
        self.inside = []

    def next(self, rng):
        join = not self.inside or (self.outside and rng.random() < 0.5)
        pool = self.outside if join else self.inside
        nick = pool.pop(rng.randrange(len(pool)))
        if join:
            self.inside.append(nick)
            return f"{prefix(nick)} JOIN :{CHANNEL}"
        kind = rng.randrange(3)
        if kind == 0 and not nick.endswith("_"):
            self.inside.append(nick + "_")
            return f"{prefix(nick)} NICK :{nick}_"
        self.outside.append(nick.rstrip("_"))
        if kind == 1:
            return f"{prefix(nick)} QUIT :Quit: leaving"
        return f"{prefix(nick)} PART {CHANNEL} :bye"

    def finish(self):
        lines = [f"{prefix(nick)} PART {CHANNEL} :end" for nick in self.inside]
        self.outside += [nick.rstrip("_") for nick in self.inside]
        self.inside = []
        return lines


def encoded_texts():
    out = []
    for text in TEXTS:
        out.append(text.encode("iso2022_jp_ext"))
        out.append(text.encode("utf-8"))
    return out


def make_flood(lines, members, outsiders, seed):
    rng = random.Random(seed)
    texts = encoded_texts()
    churn = Churn(outsiders)
    flood = []
    while len(flood) < lines:
        if rng.random() < 0.8:
            sender = f"m{rng.randrange(members)}"
            flood.append(f"{prefix(sender)} PRIVMSG {CHANNEL} :".encode() + rng.choice(texts))
        else:
            flood.append(churn.next(rng).encode())
    flood += [line.encode() for line in churn.finish()]
    return flood


def chat_lines(lines, members, seed):
    rng = random.Random(seed)
    texts = encoded_texts()
    return [f"{prefix(f'm{rng.randrange(members)}')} PRIVMSG {CHANNEL} :".encode() + rng.choice(texts)
            for _ in range(lines)]


def join_lines(lines):
    return [f"{prefix(f'j{i}')} JOIN :{CHANNEL}".encode() for i in range(lines)]


def writes_of(lines, writes):
    """The lines as Writes byte strings of nearly equal line counts."""
    size = max(1, -(-len(lines) // writes))
    return [wire(lines[start:start + size]) for start in range(0, len(lines), size)]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def names_burst(members):
    names = [("@" if i % 17 == 0 else "+" if i % 11 == 0 else "") + f"m{i}" for i in range(members)]
    lines = [f":{NICK}!{NICK}@127.0.0.1 JOIN :{CHANNEL}"]
    for start in range(0, len(names), 40):
        lines.append(f":irc.test 353 {NICK} = {CHANNEL} :" + " ".join(names[start:start + 40]))
    lines.append(f":irc.test 366 {NICK} {CHANNEL} :End of NAMES list")
    return [line.encode() for line in lines]


def wire(lines):
    return b"".join(line + b"\r\n" for line in lines)


def write_data_dir(folder, port, logs):
    settings = os.path.join(folder, "Settings", "Settings")
    os.makedirs(settings)
    with open(os.path.join(settings, "Servers.ini"), "wb") as f:
        f.write(("[Servers]\r\nCount=1\r\n"
                 "[Servers<0>]\r\nName=flood\r\nServer=127.0.0.1\r\n"
                 f"Port={port}\r\nHandle={NICK}\r\nUserName={NICK}\r\nRealName=Taro\r\nAutoConnect=1\r\n"
                 f"Channels=1\r\n<0>.Name={CHANNEL}\r\n<0>.AutoConnect=1\r\n<0>.SaveLog=1\r\n"
                 "<0>.CheckCall=1\r\n").encode())
    with open(os.path.join(settings, "Styles.ini"), "wb") as f:
        f.write(f"[System]\r\nSaveTextLog={1 if logs else 0}\r\nSaveHTMLLog=0\r\n".encode())


class Client:
    """The accepted connection of the program: lines in, bytes out."""

    def __init__(self, conn):
        self.conn = conn
        self.buffer = b""
        self.lock = threading.Lock()
        self.seen = []
        self.cond = threading.Condition(self.lock)
        self.closed = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                data = self.conn.recv(65536)
            except OSError:
                data = b""
            with self.cond:
                if not data:
                    self.closed = True
                    self.cond.notify_all()
                    return
                self.buffer += data
                *lines, self.buffer = self.buffer.split(b"\r\n")
                now = time.monotonic()
                self.seen += [(now, line) for line in lines]
                self.cond.notify_all()

    def wait_for(self, test, timeout=WAIT_S):
        """The time and line of the first line that Test accepts, taken off the list with those before."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i, (when, line) in enumerate(self.seen):
                    if test(line):
                        del self.seen[:i + 1]
                        return when, line
                left = deadline - time.monotonic()
                if self.closed or left <= 0:
                    raise RuntimeError(f"the program did not send the expected line (last: {self.seen[-3:]})")
                self.cond.wait(left)

    def send(self, data):
        self.conn.sendall(data)


def instance_socket(runtime):
    """The program's instance socket in Runtime: its name carries the data folder after the mutex text."""
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline:
        for name in os.listdir(runtime):
            if name.startswith(INSTANCE_NAME) and not name.endswith(".lock"):
                return os.path.join(runtime, name)
        time.sleep(0.05)
    raise RuntimeError("the program made no instance socket")


class Probe(threading.Thread):
    """Asks the instance channel GetServer over and over; keeps each round trip."""

    def __init__(self, runtime, interval):
        super().__init__(daemon=True)
        self.runtime = runtime
        self.path = None
        self.interval = interval
        self.stop = threading.Event()
        self.trips = []
        self.failures = 0

    def ask(self):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(WAIT_S)
            s.connect(self.path)
            s.sendall(b"GetServer\0")
            while not s.recv(4096).endswith(b"\0"):
                pass

    def run(self):
        self.path = instance_socket(self.runtime)
        while not self.stop.is_set():
            start = time.monotonic()
            try:
                self.ask()
                self.trips.append(time.monotonic() - start)
            except OSError:
                self.failures += 1
            time.sleep(self.interval)


class Irssi:
    """Debian's irssi as the reference client, in a tmux server of its own (ended by its socket)."""

    def __init__(self, work, port, logs):
        home = os.path.join(work, "irssi")
        os.makedirs(home)
        with open(os.path.join(home, "config"), "w") as f:
            f.write(f'servers = ( {{ address = "127.0.0.1"; chatnet = "bench"; port = "{port}"; '
                    'use_tls = "no"; autoconnect = "yes"; } );\n'
                    'chatnets = { bench = { type = "IRC"; }; };\n'
                    f'channels = ( {{ name = "{CHANNEL}"; chatnet = "bench"; autojoin = "yes"; }} );\n'
                    f'settings = {{ core = {{ real_name = "Taro"; user_name = "{NICK}"; nick = "{NICK}"; '
                    'settings_autosave = "no"; };\n'
                    f'  "fe-common/core" = {{ autolog = "{"yes" if logs else "no"}"; '
                    f'autolog_path = "{work}/irssi-logs/$tag/$0.log"; term_charset = "UTF-8"; }};\n}};\n')
        self.tmux = ["tmux", "-S", os.path.join(work, "tmux.sock"), "-f", "/dev/null"]
        env = dict(os.environ, HOME=home, TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        subprocess.run(self.tmux + ["new-session", "-d", "-s", "bench", "-x", "160", "-y", "40",
                                    f"exec /usr/bin/irssi --home={home}"], env=env, check=True)
        self.pid = int(subprocess.run(self.tmux + ["list-panes", "-F", "#{pane_pid}"], capture_output=True,
                                      text=True, check=True).stdout.split()[0])

    def poll(self):
        return None if os.path.exists(f"/proc/{self.pid}") else 0

    def stop(self):
        subprocess.run(self.tmux + ["kill-server"], stderr=subprocess.DEVNULL, check=False)


# qtfloor's variants: what each option adds to its command line or environment.
QTFLOOR_OPTIONS = {"nobold": (["--no-bold"], {}), "latin": (["--latin"], {}), "list": (["--list"], {}),
                   "noshm": ([], {"QT_XCB_NO_MITSHM": "1"}), "noftcache": ([], {"QT_NO_FT_CACHE": "1"})}


def qtfloor_command(args, name, port, env):
    """The command of the client "qtfloor[:OPTION,...]" and its environment."""
    command = [args.qtfloor, "--port", str(port)]
    _, _, options = name.partition(":")
    for option in filter(None, options.split(",")):
        if "x" in option and option.replace("x", "", 1).isdigit():
            command += ["--size", option]
            continue
        if option not in QTFLOOR_OPTIONS:
            raise SystemExit(f"qtfloor: unknown option {option} (WxH, " + ", ".join(QTFLOOR_OPTIONS) + ")")
        extra_args, extra_env = QTFLOOR_OPTIONS[option]
        command += extra_args
        env = dict(env, **extra_env)
    return command, env


def start_hexchat(work, port, logs, env):
    """Debian's HexChat 2.16 as the other reference client, in a config folder of its own, joining the channel
    by itself. Run as root, it runs as the user nobody: as root it first shows a warning window."""
    folder = os.path.join(work, "hexchat")
    os.makedirs(folder)
    with open(os.path.join(folder, "hexchat.conf"), "w") as f:
        f.write(f"gui_slist_skip = 1\ngui_join_dialog = 0\nirc_nick1 = {NICK}\nirc_user_name = {NICK}\n"
                f"irc_real_name = Taro\nirc_logging = {1 if logs else 0}\n"
                "net_throttle = 0\n")  # its send queue would hold the final PONG back for a second
    with open(os.path.join(folder, "servlist.conf"), "w") as f:
        # F: 2 uses the nick above, 8 connects at start.
        f.write(f"v=2.16.1\n\nN=bench\nI={NICK}\nU={NICK}\nR=Taro\nJ={CHANNEL}\nF=10\nS=127.0.0.1/{port}\n")
    command = ["hexchat", "--no-plugins", "--cfgdir", folder]
    if os.geteuid() == 0:
        subprocess.run(["chown", "-R", "nobody:", work], check=True)
        command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"] + command
    return subprocess.Popen(command, env=dict(env, HOME=work), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def peak_memory_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def stop_program(program):
    if isinstance(program, Irssi):
        program.stop()
        return
    program.send_signal(signal.SIGTERM)
    try:
        program.wait(15)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait(15)


def start_profiler(args, pid):
    if args.perf:
        command = ["perf", "record", "--call-graph", "dwarf,16384", "-F", str(args.perf_frequency), "-o", args.perf]
    else:
        command = ["perf", "stat", "-e", args.perf_stat, "-o", args.perf_stat_output]
    profiler = subprocess.Popen(command + ["-p", str(pid)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)  # perf attaches before the flood starts
    return profiler


def one_run(args, client_name, program_path, flood_writes, burst_bytes, logs, display, first, probed, smaps=None):
    work = tempfile.mkdtemp(prefix="ombrel-deskbench-")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(WAIT_S)
    write_data_dir(os.path.join(work, "data"), listener.getsockname()[1], logs)
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)  # never a real keyring
    env.update(assignment.split("=", 1) for each, assignment in args.client_env if each == client_name)
    if client_name == "irssi":
        program = Irssi(work, listener.getsockname()[1], logs)
    elif client_name == "hexchat":
        program = start_hexchat(work, listener.getsockname()[1], logs, env)
    elif client_name.partition(":")[0] == "qtfloor":
        command, env = qtfloor_command(args, client_name, listener.getsockname()[1], env)
        program = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        wrapper = args.wrap.split() if args.wrap else []
        program = subprocess.Popen(wrapper + [program_path, "--data-dir", os.path.join(work, "data")], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        conn, _ = listener.accept()
        client = Client(conn)
        if client_name in ("irssi", "hexchat"):  # they register once their capability list is answered
            client.wait_for(lambda line: line.startswith(b"CAP LS"))
            client.send(b":irc.test CAP * LS :\r\n")
        client.wait_for(lambda line: line.startswith(b"USER "))
        client.send(wire([f":irc.test {code} {NICK} :{text}".encode() for code, text in
                          [("001", "Welcome"), ("002", "Your host is irc.test"), ("003", "Created today"),
                           ("376", "End of MOTD")]]))
        client.wait_for(lambda line: line.startswith(b"JOIN " + CHANNEL.encode()))
        client.send(burst_bytes + b"PING :names\r\n")
        client.wait_for(lambda line: line.startswith(b"PONG") and line.endswith(b"names"))
        time.sleep(1.0)  # the first show and paint settle
        before_kb = peak_memory_kb(program.pid)
        probe = Probe(runtime, args.probe_interval)
        if probed:
            probe.start()
        profiler = start_profiler(args, program.pid) if (args.perf or args.perf_stat) and first else None
        start = time.monotonic()
        cpu_before = cpu_seconds(program.pid)
        if args.screenshot and first:
            threading.Timer(0.3, lambda: subprocess.run(
                ["import", "-window", "root", args.screenshot], env=env, check=False)).start()
        for data in flood_writes[:-1]:
            client.send(data)
            time.sleep(args.pause)
        client.send(flood_writes[-1] + b"PING :flood-end\r\n")
        end, _ = client.wait_for(lambda line: line.startswith(b"PONG") and line.endswith(b"flood-end"),
                                 timeout=600)
        probe.stop.set()
        if probed:
            probe.join()
        if profiler:
            profiler.send_signal(signal.SIGINT)
            profiler.wait(60)
        peak_kb = peak_memory_kb(program.pid)
        cpu = cpu_seconds(program.pid) - cpu_before
        if smaps:
            shutil.copyfile(f"/proc/{program.pid}/smaps", smaps)
        stop_program(program)
        return {
            "seconds": end - start,
            "cpu": cpu,
            "peak_kb": peak_kb,
            "before_kb": before_kb,
            "longest_pause_ms": 1000 * max(probe.trips, default=0),
            "probes": len(probe.trips),
            "probe_failures": probe.failures,
        }
    finally:
        if isinstance(program, Irssi):
            program.stop()
        elif program.poll() is None:
            program.kill()
            program.wait()
        listener.close()
        shutil.rmtree(work, ignore_errors=True)


def free_display():
    for number in range(97, 140):
        if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return number
    raise RuntimeError("no free X display number")


def start_xvfb():
    number = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
        if xvfb.poll() is not None or time.monotonic() > deadline:
            raise RuntimeError("Xvfb did not start")
        time.sleep(0.05)
    return xvfb, f":{number}"


def report(name, runs, lines):
    rates = [lines / run["seconds"] for run in runs]
    print(f"{name}: lines/s median {statistics.median(rates):,.0f} (runs: "
          + ", ".join(f"{rate:,.0f}" for rate in rates) + ")")
    print(f"{name}: CPU median {statistics.median(r['cpu'] for r in runs):.2f} s (runs: "
          + ", ".join(f"{r['cpu']:.2f}" for r in runs) + ")")
    print(f"{name}: peak memory median {statistics.median(r['peak_kb'] for r in runs) / 1024:.1f} MB "
          f"(before the flood {statistics.median(r['before_kb'] for r in runs) / 1024:.1f} MB)")
    print(f"{name}: longest pause median {statistics.median(r['longest_pause_ms'] for r in runs):.1f} ms, "
          f"worst {max(r['longest_pause_ms'] for r in runs):.1f} ms "
          f"({statistics.median(r['probes'] for r in runs):.0f} probes a run, "
          f"{sum(r['probe_failures'] for r in runs)} failed)")
    return statistics.median(rates)


CASE_DEFAULTS = {"flood": (200000, 5000), "paced": (2000, 50), "joins": (5000, 5000)}


def case_data(case, lines, members, args):
    """The writes of the case and the NAMES burst before them."""
    if case == "flood":
        flood_writes = [wire(make_flood(lines, members, args.outsiders, 20261222))]
    elif case == "paced":
        flood_writes = writes_of(chat_lines(lines, members, 20261222), args.writes)
    else:
        flood_writes = [wire(join_lines(lines))]
    return flood_writes, wire(names_burst(members))


def is_peer(name):
    return name in ("irssi", "hexchat") or name.partition(":")[0] == "qtfloor"


def parse_clients(entries):
    """NAME=PROGRAM for builds of ours, or irssi / hexchat / qtfloor[:OPTION,...]."""
    clients = []
    for entry in entries:
        name, _, path = entry.partition("=")
        if not path and not is_peer(name):
            raise SystemExit(f"--compare {entry}: give NAME=PROGRAM, irssi, hexchat or qtfloor[:OPTION,...]")
        clients.append((name, path))
    return clients


# The works of the side-by-side table: case, logs, what is reported.
WORKS = [
    ("flood", False, "200,396-line flood into a shown channel of 5,000, logs off (lines/s)", "rate"),
    ("flood", True, "the same, text logs on (lines/s)", "rate"),
    ("joins", False, "5,000 JOINs into that channel (s, first line to PONG)", "seconds"),
    ("joins", False, "CPU for those JOINs (s)", "cpu"),
    ("paced", False, "CPU for 2,000 lines in 400 writes, 50 members (s)", "cpu"),
    ("paced", False, "VmHWM after that everyday session (MB)", "peak"),
]


def figure(run, lines, kind):
    return {"rate": lines / run["seconds"], "seconds": run["seconds"], "cpu": run["cpu"],
            "peak": run["peak_kb"] / 1024}[kind]


def compare(args, display):
    """Every client on every case, one run each per round, rounds interleaved; a table of medians."""
    clients = parse_clients(args.compare)
    wanted_logs = {"off": [False], "on": [True], "both": [False, True]}[args.logs]
    works = [work for work in WORKS if (not args.works or work[0] in args.works) and work[1] in wanted_logs]
    cases = []
    for case, logs in dict.fromkeys((case, logs) for case, logs, _, _ in works):
        lines, members = CASE_DEFAULTS[case]
        cases.append((case, logs, lines, *case_data(case, lines, members, args)))
    results = {}
    pause = args.pause
    for round_number in range(args.runs):
        for case, logs, lines, flood_writes, burst_bytes in cases:
            args.pause = args.paced_pause if case == "paced" else pause
            # Every other round in the reverse order, so that no client always runs after the same one.
            for name, path in clients if round_number % 2 == 0 else clients[::-1]:
                # The peers get no probe, and answering one every 5 ms costs about a fifth of the paced
                # case's CPU: only the flood, whose longest pause is reported, is probed.
                probed = bool(path) and (case == "flood" or name in args.probed)
                smaps = f"{args.smaps}.{case}.{name}" if args.smaps and round_number == 0 else None
                run = one_run(args, name, path, flood_writes, burst_bytes, logs, display, False, probed, smaps)
                results.setdefault((case, logs, name), []).append(run)
                print(f"  round {round_number + 1} {case} logs {'on' if logs else 'off'} {name}: "
                      f"{run['seconds']:.2f} s, CPU {run['cpu']:.2f} s, peak {run['peak_kb'] / 1024:.1f} MB",
                      flush=True)
    names = [name for name, _ in clients]
    counts = {(case, logs): sum(data.count(b"\r\n") for data in writes) for case, logs, _, writes, _ in cases}
    print(f"\nmedians of {args.runs} interleaved rounds\n")
    print("| work | " + " | ".join(names) + " |")
    print("|---|" + "---:|" * len(names))
    formats = {"rate": "{:,.0f}", "seconds": "{:.2f}", "cpu": "{:.2f}", "peak": "{:.1f}"}
    for case, logs, title, kind in works:
        medians = [statistics.median(figure(run, counts[(case, logs)], kind) for run in results[(case, logs, name)])
                   for name in names]
        print(f"| {title} | " + " | ".join(formats[kind].format(m) for m in medians) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default="build/release/src/shell/ombrelirc")
    parser.add_argument("--client", default="ombrelirc",
                        help="ombrelirc (--program); irssi: Debian's irssi in tmux; hexchat: Debian's HexChat on "
                        "the same Xvfb; qtfloor[:OPTION,...]: the least Qt 6 window for the session (reference "
                        "rows, no probe)")
    parser.add_argument("--qtfloor", default="build/release/bench/shell/qtfloor", help="the qtfloor program")
    parser.add_argument("--client-env", nargs=2, action="append", default=[], metavar=("NAME", "VAR=VALUE"),
                        help="an environment variable for the client NAME only (repeatable)")
    parser.add_argument("--compare", nargs="+", metavar="CLIENT",
                        help="the side-by-side table: NAME=PROGRAM (builds of ours), irssi, hexchat, "
                        "qtfloor[:OPTION,...]; every "
                        "client on every work, --runs rounds interleaved")
    parser.add_argument("--works", nargs="+", choices=["flood", "paced", "joins"],
                        help="--compare: only these cases (all by default)")
    parser.add_argument("--paced-pause", type=float, default=0.05, help="--compare: seconds between paced writes")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--case", choices=["flood", "paced", "joins"], default="flood")
    parser.add_argument("--lines", type=int, help="200,000 for a flood, 2,000 paced, 5,000 joins")
    parser.add_argument("--members", type=int, help="5,000; 50 paced")
    parser.add_argument("--writes", type=int, default=400, help="paced: the writes the lines come in")
    parser.add_argument("--pause", type=float, default=0.01, help="paced: seconds between writes")
    parser.add_argument("--outsiders", type=int, default=400)
    parser.add_argument("--logs", choices=["off", "on", "both"], default="both")
    parser.add_argument("--probe-interval", type=float, default=0.005, help="seconds between probes (0: none)")
    parser.add_argument("--probed", nargs="+", default=[], metavar="NAME",
                        help="--compare: builds of ours probed in every case, not only in the flood")
    parser.add_argument("--screenshot", help="a PNG of the screen during the first run's flood")
    parser.add_argument("--perf", help="a perf.data of the first run's flood (perf record, DWARF stacks)")
    parser.add_argument("--perf-frequency", type=int, default=500, help="samples a second for --perf")
    parser.add_argument("--perf-stat", help="events counted by perf stat during the first run's flood, "
                        "such as uprobes on paint handlers")
    parser.add_argument("--perf-stat-output", default="perf-stat.txt")
    parser.add_argument("--smaps", help="a copy of the first run's /proc/PID/smaps just after the flood (--compare: "
                        "FILE.CASE.NAME for each client's first round)")
    parser.add_argument("--wrap", help="a command the program runs under, such as valgrind --tool=massif")
    args = parser.parse_args()

    if args.compare:
        xvfb, display = start_xvfb()
        try:
            compare(args, display)
        finally:
            xvfb.terminate()
            xvfb.wait(10)
        return
    defaults = CASE_DEFAULTS[args.case]
    args.lines = args.lines or defaults[0]
    args.members = args.members or defaults[1]
    flood_writes, burst_bytes = case_data(args.case, args.lines, args.members, args)
    lines = sum(data.count(b"\r\n") for data in flood_writes)
    print(f"{args.case}: {lines:,} lines in {len(flood_writes)} writes, "
          f"{sum(map(len, flood_writes)) / 1e6:.1f} MB, channel of {args.members:,} members")
    modes = {"off": [False], "on": [True], "both": [False, True]}[args.logs]
    xvfb, display = start_xvfb()
    try:
        medians = {}
        for logs in modes:
            runs = []
            for i in range(args.runs):
                first = i == 0 and logs == modes[0]
                probed = args.client == "ombrelirc" and args.probe_interval > 0
                runs.append(one_run(args, args.client, args.program, flood_writes, burst_bytes, logs, display,
                                    first, probed, args.smaps if first else None))
                run = runs[-1]
                print(f"  logs {'on' if logs else 'off'} run {i + 1}: {lines / run['seconds']:,.0f} lines/s, "
                      f"CPU {run['cpu']:.2f} s, "
                      f"peak {run['peak_kb'] / 1024:.1f} MB, pause {run['longest_pause_ms']:.1f} ms",
                      flush=True)
            medians[logs] = report(f"logs {'on' if logs else 'off'}", runs, lines)
        if len(medians) == 2:
            print(f"ratio logs-on/logs-off (time per line): {medians[False] / medians[True]:.2f}")
    finally:
        xvfb.terminate()
        xvfb.wait(10)


if __name__ == "__main__":
    sys.exit(main())
