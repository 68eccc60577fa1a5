#!/usr/bin/env python3
"""Startup to first paint of the desktop program, against Debian's hexchat on the same Xvfb.

Each run starts the program with a fresh data folder holding one saved server (a loopback listener that
never answers; nothing connects at start) and times the start until a window of the program's process is
mapped and viewable on the X server (xdotool search --onlyvisible --pid, polled every 5 ms). Run as root,
both programs run as the user nobody. Both programs
alternate run by run on one Xvfb, so load on the machine falls on both alike. Reports median, min and max
of --runs runs each, and the ratio of the medians. Given --program more than once, the builds take their
turns in every round too (a build before a change against the one after it).
"""

import argparse
import os
import shutil
import socket
import statistics
import subprocess
import tempfile
import time

from desktop_flood import NICK, start_xvfb, stop_program, write_data_dir

POLL_S = 0.005
WAIT_S = 30
RUN_AS = "nobody"


def hexchat_config(folder, port):
    os.makedirs(folder)
    with open(os.path.join(folder, "hexchat.conf"), "w") as f:
        f.write(f"gui_slist_skip = 1\nirc_nick1 = {NICK}\nirc_user_name = {NICK}\n")
    with open(os.path.join(folder, "servlist.conf"), "w") as f:
        f.write(f"v=2.16.1\n\nN=bench\nI={NICK}\nU={NICK}\nS=127.0.0.1/{port}\n")


def command_for(client, program, work, port):
    if client == "hexchat":
        folder = os.path.join(work, "hexchat")
        hexchat_config(folder, port)
        return ["hexchat", "--no-auto", "--no-plugins", "--cfgdir", folder]
    write_data_dir(os.path.join(work, "data"), port, logs=False)
    servers = os.path.join(work, "data", "Settings", "Settings", "Servers.ini")
    with open(servers, "rb") as f:
        text = f.read().replace(b"AutoConnect=1", b"AutoConnect=0")
    with open(servers, "wb") as f:
        f.write(text)
    return [program, "--data-dir", os.path.join(work, "data")]


def mapped(display, pid):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                            env=dict(os.environ, DISPLAY=display), capture_output=True)
    return result.returncode == 0 and result.stdout.strip() != b""


def one_run(client, program, display):
    work = tempfile.mkdtemp(prefix="ombrel-startbench-")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb", HOME=work)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)  # never a real keyring or session bus
    command = command_for(client, program, work, listener.getsockname()[1])
    if os.geteuid() == 0:
        # One ordinary user for both: as root, hexchat first shows a warning window instead of its own.
        subprocess.run(["chown", "-R", f"{RUN_AS}:", work], check=True)
        command = ["setpriv", f"--reuid={RUN_AS}", "--regid=nogroup", "--clear-groups", "--"] + command
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not mapped(display, process.pid):
            if process.poll() is not None or time.monotonic() - started > WAIT_S:
                raise RuntimeError(f"{client}: no window (exit {process.poll()})")
            time.sleep(POLL_S)
        return time.monotonic() - started
    finally:
        stop_program(process)
        listener.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", action="append",
                        help="the program to start (default build/release/src/shell/ombrelirc); given more than "
                             "once, every build takes its turn in each round, as hexchat does")
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    programs = args.program or ["build/release/src/shell/ombrelirc"]
    rows = [(program if len(programs) > 1 else "ombrelirc", "ombrelirc", program) for program in programs]
    rows.append(("hexchat", "hexchat", None))
    xvfb, display = start_xvfb()
    times = {label: [] for label, _, _ in rows}
    try:
        for _ in range(args.runs):
            for label, client, program in rows:
                times[label].append(one_run(client, program, display))
    finally:
        xvfb.terminate()
        xvfb.wait(10)
    medians = {label: statistics.median(values) for label, values in times.items()}
    print(f"| program | median ms | min ms | max ms | ratio to hexchat |")
    print("|---|---:|---:|---:|---:|")
    for label, values in times.items():
        print(f"| {label} | {medians[label] * 1000:.0f} | {min(values) * 1000:.0f} | {max(values) * 1000:.0f} "
              f"| {medians[label] / medians['hexchat']:.2f} |")


if __name__ == "__main__":
    main()
