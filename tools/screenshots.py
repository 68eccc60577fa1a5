#!/usr/bin/env python3
"""Screenshots of the main window, light and dark, for the README and the AppStream description.

    tools/screenshots.py PROGRAM OUTPUT-FOLDER

Starts the built PROGRAM on a private Xvfb display with a data folder of its own, connected to a scripted
IRC server on loopback that joins it to a channel and sends a short Japanese conversation, and writes
main-light.png and main-dark.png (the main window only) into OUTPUT-FOLDER.
Needs Xvfb, xwininfo and ImageMagick (import, compare).
"""

import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SCREEN = (1600, 1000)
CHANNEL = "#ombrel"
NICK = "taro"
MEMBERS = "@hanako +jiro %sakura kenta " + NICK
CONVERSATION = [
    ("hanako", "おはようございます"),
    ("jiro", "おはようございます。今日もよろしくお願いします"),
    ("hanako", "今日の会議は15時からです"),
    ("sakura", "了解です。資料は共有フォルダーに置きました"),
    ("jiro", "ありがとうございます、確認します"),
    ("hanako", "では15時に会議室で"),
]
WAIT_SECONDS = 30


def deadline(seconds=WAIT_SECONDS):
    return time.monotonic() + seconds


class ScriptedServer:
    """One client: registers it, joins it to CHANNEL, sends the conversation, and marks the end with a PING."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.client = None
        self.pending = b""
        self.registered = False
        self.done = False

    def send(self, line):
        self.client.sendall(line.encode("utf-8") + b"\r\n")

    def welcome(self):
        self.send(f":irc.local 001 {NICK} :ようこそ")
        self.send(f":irc.local 376 {NICK} :End of MOTD")
        self.send(f":{NICK}!{NICK}@localhost JOIN {CHANNEL}")
        self.send(f":irc.local 332 {NICK} {CHANNEL} :開発チームの連絡用")
        self.send(f":irc.local 353 {NICK} = {CHANNEL} :{MEMBERS}")
        self.send(f":irc.local 366 {NICK} {CHANNEL} :End of NAMES list")
        for nick, text in CONVERSATION:
            self.send(f":{nick}!{nick}@localhost PRIVMSG {CHANNEL} :{text}")
        self.send("PING :shown")

    def handle(self, line):
        command = line.split(" ", 1)[0].upper()
        if command == "CAP" and " LS" in line.upper():
            self.send(":irc.local CAP * LS :")
        elif command == "USER" and not self.registered:
            self.registered = True
            self.welcome()
        elif command == "PING":
            self.send(":irc.local PONG irc.local " + line.split(" ", 1)[-1])
        elif command == "PONG" and "shown" in line:
            self.done = True

    def serve_until_shown(self, program):
        end = deadline()
        while not self.done and time.monotonic() < end and program.poll() is None:
            sockets = [self.client or self.listener]
            readable, _, _ = select.select(sockets, [], [], 0.5)
            if not readable:
                continue
            if self.client is None:
                self.client, _ = self.listener.accept()
                continue
            data = self.client.recv(4096)
            if not data:
                break
            self.pending += data
            while b"\n" in self.pending:
                raw, self.pending = self.pending.split(b"\n", 1)
                self.handle(raw.decode("utf-8", "replace").strip("\r"))
        return self.done

    def close(self):
        for s in (self.client, self.listener):
            if s is not None:
                s.close()


def free_display():
    for number in range(140, 240):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    raise RuntimeError("no free X display")


def start_xvfb():
    number = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end = deadline(10)
    while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
        if xvfb.poll() is not None or time.monotonic() > end:
            stop(xvfb)
            raise RuntimeError("Xvfb did not start")
        time.sleep(0.05)
    return xvfb, f":{number}"


def write_servers_ini(data_dir, port):
    settings = os.path.join(data_dir, "Settings", "Settings")
    os.makedirs(settings)
    ini = ("[Servers]\r\nCount=1\r\n[Servers<0>]\r\nName=local\r\nServer=127.0.0.1\r\n"
           f"Port={port}\r\nHandle={NICK}\r\nUserName={NICK}\r\nRealName=Taro\r\nAutoConnect=1\r\nChannels=0\r\n")
    with open(os.path.join(settings, "Servers.ini"), "w", encoding="ascii", newline="") as file:
        file.write(ini)


def main_window_geometry(env):
    """The largest top-level window's geometry (W, H, X, Y), or None while none is mapped."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True).stdout
    best = None
    for w, h, x, y in re.findall(r"\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s", tree):
        geometry = tuple(int(v) for v in (w, h, x, y))
        if geometry[0] > 300 and geometry[1] > 200 and (best is None or geometry[0] * geometry[1] > best[0] * best[1]):
            best = geometry
    return best


def capture(env, geometry, path):
    w, h, x, y = geometry
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-strip", path],
                   env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def same_image(a, b):
    result = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return result.returncode == 0


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)


def shoot(program, output, dark):
    xvfb, display = start_xvfb()
    server = ScriptedServer()
    data_dir = tempfile.mkdtemp(prefix="ombrel-shots-")
    runtime = tempfile.mkdtemp(prefix="ombrel-shots-run-")
    os.chmod(runtime, 0o700)
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb", LANG="ja_JP.UTF-8")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)  # never the user's keyring
    env.pop("OMBREL_DARK", None)
    if dark:
        env["OMBREL_DARK"] = "1"
    app = None
    try:
        write_servers_ini(data_dir, server.port)
        app = subprocess.Popen([program, "--data-dir", data_dir], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not server.serve_until_shown(app):
            raise RuntimeError("the program did not take the conversation")
        # The window is shot once two captures in a row are the same: the lines have been drawn.
        end = deadline()
        previous = os.path.join(data_dir, "previous.png")
        current = os.path.join(data_dir, "current.png")
        while True:
            geometry = main_window_geometry(env)
            if geometry is not None:
                capture(env, geometry, current)
                if os.path.exists(previous) and same_image(previous, current):
                    break
                os.replace(current, previous)
            if time.monotonic() > end:
                raise RuntimeError("the main window did not settle")
            time.sleep(0.3)
        shutil.move(current, output)
    finally:
        if app is not None:
            stop(app)
        server.close()
        stop(xvfb)
        shutil.rmtree(data_dir, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    program, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    for name, dark in (("main-light.png", False), ("main-dark.png", True)):
        shoot(program, os.path.join(folder, name), dark)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RuntimeError as error:
        print(f"screenshots: {error}", file=sys.stderr)
        sys.exit(1)
