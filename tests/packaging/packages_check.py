#!/usr/bin/python3
"""The release's Debian packages (scripts/release.sh) on this machine, as a user and an
operator meet them:

- lintian finds no error in any of them (its warnings are printed);
- they install with dpkg -i (their dependencies with apt-get install -f); every program
  answers --version with the project's version and commit; the man pages render without
  warnings;
- the desktop program starts from its installed path under Xvfb and shows its window; its
  menu entry and AppStream metainfo are valid;
- the server's unit passes systemd-analyze verify; the server starts as the unit starts it
  (its user, its folders, its settings files; through systemd where it runs) and answers
  /healthz; installing the package again (an upgrade) migrates the database and keeps the
  database and the edited settings; logrotate rotates its log as its user;
- removal leaves only the configuration files and the data, purging leaves nothing but
  the system user (policy keeps users).

The packages are purged at the end, also when a check fails: the machine is as before.
    packages_check.py DIST
"""
import glob
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGES = ["zavelle", "zavelle-tools", "zavelle-server"]
UNIT = "/lib/systemd/system/zavelle-server.service"
SYSTEMD = os.path.isdir("/run/systemd/system")
# Debian's PATH of a user's session (/etc/profile, /etc/login.defs).
USER_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"

problems = []


def check(ok, message):
    if not ok:
        problems.append(message)
        print("FAIL: " + message, flush=True)
    return ok


def run(args, timeout=120, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)


def dpkg(args, timeout=600):
    """dpkg, waiting for the lock while another installation holds it."""
    deadline = time.time() + timeout
    while True:
        r = run(["dpkg"] + args, timeout=timeout, stdin=subprocess.DEVNULL)
        if r.returncode == 0 or "lock" not in r.stderr or time.time() > deadline:
            return r
        time.sleep(5)


def expected_version(program):
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        version = re.search(r"^project\(zavelle VERSION ([0-9.]+)", f.read(), re.M).group(1)
    # Under sudo the checkout is another user's: git is told that it may read it.
    commit = run(["git", "-c", "safe.directory=*", "-C", ROOT, "rev-parse", "--short=12",
                  "HEAD"]).stdout.strip()
    return "%s %s%s" % (program, version, " (commit %s)" % commit if commit else "")


def purge():
    installed = [p for p in PACKAGES
                 if "ok installed" in run(["dpkg-query", "-W", "-f=${Status}", p]).stdout
                 or "config-files" in run(["dpkg-query", "-W", "-f=${Status}", p]).stdout]
    if installed:
        return dpkg(["--purge"] + installed)
    return None


def lint(debs):
    for deb in debs:
        r = run(["lintian", "--pedantic", deb], timeout=300)
        tags = [line for line in r.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
        for tag in tags:
            if not tag.startswith("I: "):
                print("lintian: " + tag)
        check(r.returncode == 0 and not any(t.startswith("E: ") for t in tags),
              "lintian %s: errors %s %s" % (os.path.basename(deb),
                                            [t for t in tags if t.startswith("E: ")],
                                            r.stderr.strip()[-500:]))


def install(debs):
    r = dpkg(["-i"] + debs)
    if r.returncode != 0:
        # Dependencies missing: apt installs them and configures the packages.
        fix = run(["apt-get", "-o", "DPkg::Lock::Timeout=600", "install", "-f", "-y", "-q"],
                  timeout=900, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        if not check(fix.returncode == 0, "dpkg -i: %s\napt-get install -f: %s"
                     % (r.stderr[-800:], fix.stderr[-800:])):
            return False
    for p in PACKAGES:
        status = run(["dpkg-query", "-W", "-f=${Status}", p]).stdout
        if not check(status == "install ok installed", "%s: %s after installing" % (p, status)):
            return False
    return True


def versions():
    for program, path in (("zavelle", "/usr/games/zavelle"), ("zavelle-sim", "/usr/bin/zavelle-sim"),
                          ("zavelle-assets", "/usr/bin/zavelle-assets"),
                          ("zavelle-server", "/usr/bin/zavelle-server")):
        r = run([path, "--version"], timeout=30)
        check(r.returncode == 0 and r.stdout.strip() == expected_version(program),
              "%s --version: %r (status %d), want %r" % (path, r.stdout.strip(), r.returncode,
                                                         expected_version(program)))


def manpages():
    pages = sorted(glob.glob("/usr/share/man/man[16]/zavelle*.gz"))
    check(len(pages) == 4, "man pages %s, want zavelle.6, zavelle-sim.1, zavelle-assets.1, "
          "zavelle-server.1" % pages)
    for page in pages:
        name = os.path.basename(page).split(".")[0]
        shown = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                    env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80"))
        check(shown.returncode == 0 and not shown.stderr.strip(),
              "man %s: %s" % (page, shown.stderr.strip()))
        text = run(["man", "-l", page], env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80"))
        check("NAME" in text.stdout and name in text.stdout and "DESCRIPTION" in text.stdout,
              "man %s shows no NAME and DESCRIPTION" % page)
        source = run(["zcat", page]).stdout
        groff = subprocess.run(["groff", "-man", "-ww", "-z"], input=source,
                               capture_output=True, text=True, timeout=60)
        check(groff.returncode == 0 and not groff.stderr.strip(),
              "groff %s: %s" % (page, groff.stderr.strip()))


def desktop():
    entry = "/usr/share/applications/zavelle.desktop"
    r = run(["desktop-file-validate", entry])
    check(r.returncode == 0 and not r.stdout.strip(), "desktop-file-validate: " + r.stdout + r.stderr)
    r = run(["appstreamcli", "validate", "--no-net", "/usr/share/metainfo/com.ovuno.Zavelle.metainfo.xml"])
    check(r.returncode == 0, "appstreamcli validate: " + r.stdout + r.stderr)
    exec_line = [line for line in open(entry, encoding="utf-8") if line.startswith("Exec=")]
    program = exec_line[0].split("=", 1)[1].split()[0] if exec_line else ""
    check(shutil.which(program, path=USER_PATH) == "/usr/games/zavelle",
          "the menu entry's Exec=%s is not /usr/games/zavelle on a user's PATH" % program)
    for text in ("how-to-play.txt", "how-to-play.sv.txt"):
        path = "/usr/share/doc/zavelle/" + text
        check(os.path.isfile(path) and os.path.getsize(path) > 500, "no " + path)

    with tempfile.TemporaryDirectory() as home:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        game = None
        try:
            display = ":" + xvfb.stdout.readline().strip()
            env = {"PATH": USER_PATH, "HOME": home, "DISPLAY": display, "LANG": "C.UTF-8",
                   "XDG_CONFIG_HOME": os.path.join(home, ".config"), "NO_AT_BRIDGE": "1"}
            game = subprocess.Popen(["dbus-run-session", "--", "/usr/games/zavelle"], env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                    start_new_session=True)
            found = run(["xdotool", "search", "--sync", "--onlyvisible", "--class", "zavelle"],
                        timeout=30, env=env)
            check(found.returncode == 0 and found.stdout.strip(),
                  "the installed zavelle shows no window under Xvfb")
            time.sleep(1)
            shot = os.path.join(home, "screen.png")
            run(["import", "-display", display, "-window", "root", shot], timeout=30)
            colours = run(["identify", "-format", "%k", shot], timeout=30).stdout.strip()
            check(colours.isdigit() and int(colours) > 16,
                  "the installed zavelle's window shows %s colours" % colours)
            check(game.poll() is None, "the installed zavelle ended by itself: %s"
                  % (game.stdout.read() if game.poll() is not None else ""))
        finally:
            if game is not None:
                if game.poll() is None:
                    os.killpg(game.pid, signal.SIGTERM)
                try:
                    game.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    os.killpg(game.pid, signal.SIGKILL)
                    game.wait()
                    check(False, "the installed zavelle did not end on SIGTERM")
            xvfb.terminate()
            xvfb.wait(timeout=15)


def unit_settings():
    """User, Group, the environment and the command line of the unit, as systemd reads them."""
    settings, env_lines, env_files = {}, [], []
    for line in open(UNIT, encoding="utf-8"):
        line = line.strip()
        if "=" not in line or line.startswith("#"):
            continue
        key, value = line.split("=", 1)
        if key == "Environment":
            env_lines.append(value)
        elif key == "EnvironmentFile":
            env_files.append(value)
        else:
            settings[key] = value
    env = {}
    for value in env_lines:
        name, text = value.split("=", 1)
        env[name] = text
    for path in env_files:
        optional = path.startswith("-")
        path = path.lstrip("-")
        if optional and not os.path.exists(path):
            continue
        for line in open(path, encoding="utf-8"):
            line = line.strip()
            if line and not line.startswith("#") and "=" in line:
                name, text = line.split("=", 1)
                env[name] = text.strip('"')
    command = [re.sub(r"\$\{(\w+)\}", lambda m: env.get(m.group(1), ""), word)
               for word in settings["ExecStart"].split()]
    return settings, env, command


def healthz(port, deadline):
    while time.time() < deadline:
        try:
            with urllib.request.urlopen("http://127.0.0.1:%d/healthz" % port, timeout=2) as r:
                return r.status
        except OSError:
            time.sleep(0.2)
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def server():
    wants = "/etc/systemd/system/multi-user.target.wants/zavelle-server.service"
    check(os.path.realpath(wants) == os.path.realpath(UNIT),
          "the service is not enabled (%s)" % wants)
    r = run(["systemd-analyze", "verify", UNIT])
    check(r.returncode == 0 and "zavelle" not in r.stderr,
          "systemd-analyze verify: " + r.stderr.strip())
    try:
        user = pwd.getpwnam("zavelle")
    except KeyError:
        return check(False, "no system user zavelle after installing")
    check(user.pw_dir == "/var/lib/zavelle" and user.pw_uid < 1000,
          "user zavelle: home %s, uid %d" % (user.pw_dir, user.pw_uid))
    for folder in ("/var/lib/zavelle", "/var/log/zavelle"):
        st = os.stat(folder) if os.path.isdir(folder) else None
        check(st is not None and st.st_uid == user.pw_uid and st.st_mode & 0o777 == 0o750,
              "%s is not the user's, mode 0750" % folder)

    # The operator moves the server to a port of its own, as /etc/default/zavelle-server says.
    port = free_port()
    with open("/etc/default/zavelle-server", encoding="utf-8") as f:
        text = f.read()
    with open("/etc/default/zavelle-server", "w", encoding="utf-8") as f:
        f.write(re.sub(r"^ZAVELLE_LISTEN=.*$", "ZAVELLE_LISTEN=127.0.0.1:%d" % port, text,
                       flags=re.M))
    settings, env, command = unit_settings()
    check(settings.get("User") == "zavelle" and settings.get("StateDirectory") == "zavelle",
          "the unit runs as %s with state %s" % (settings.get("User"),
                                                 settings.get("StateDirectory")))
    database = "/var/lib/zavelle/zavelle.sqlite"
    log = "/var/log/zavelle/server.log"
    serving = None
    if SYSTEMD:
        run(["systemctl", "restart", "zavelle-server.service"], timeout=60)
    else:
        # No systemd here: the unit's command line, as its user, with its environment.
        process_env = dict(env, PATH="/usr/sbin:/usr/bin:/sbin:/bin", HOME=user.pw_dir,
                           LANG="C.UTF-8", USER="zavelle", LOGNAME="zavelle")
        serving = subprocess.Popen(
            ["setpriv", "--reuid=zavelle", "--regid=zavelle", "--init-groups",
             "--no-new-privs", "--"] + command,
            env=process_env, cwd="/", stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        if not check(healthz(port, time.time() + 20) == 200,
                     "the server started as its unit starts it does not answer /healthz"):
            return False
        st = os.stat(database) if os.path.exists(database) else None
        check(st is not None and st.st_uid == user.pw_uid, "no database %s of the user" % database)
        # The log rotated under the running server: logrotate moves it and sends SIGHUP
        # (through systemd; here, without it, to the process as systemctl kill would), and
        # the next request's line is in the new file.
        with tempfile.TemporaryDirectory() as state:
            r = run(["logrotate", "-f", "-s", os.path.join(state, "status"),
                     "/etc/logrotate.d/zavelle-server"])
        check(r.returncode == 0 and os.path.exists(log + ".1"),
              "logrotate: status %d, %s" % (r.returncode, r.stderr.strip()))
        if serving is not None:
            serving.send_signal(signal.SIGHUP)
        deadline = time.time() + 10
        reopened = False
        while time.time() < deadline and not reopened:
            healthz(port, time.time() + 2)
            with open(log, encoding="utf-8", errors="replace") if os.path.exists(log) else \
                    open(os.devnull) as f:
                reopened = "/healthz" in f.read()
            time.sleep(0.2)
        with open(log + ".1", encoding="utf-8", errors="replace") as f:
            old = f.read()
        check(reopened and "listening on" in old,
              "after the rotation the server does not write to the new %s (the old: %r)"
              % (log, old[-300:]))
    finally:
        if serving is None:
            run(["systemctl", "stop", "zavelle-server.service"], timeout=60)
        else:
            serving.send_signal(signal.SIGTERM)
            try:
                status = serving.wait(timeout=30)
            except subprocess.TimeoutExpired:
                serving.kill()
                status = serving.wait()
            output = serving.stdout.read()
            check(status == 0, "the server ended with %s on SIGTERM: %s" % (status, output[-500:]))
    return True


def upgrade(debs):
    """The server package installed over itself: the maintainer script migrates."""
    deb = [d for d in debs if os.path.basename(d).startswith("zavelle-server_")]
    with open("/etc/default/zavelle-server", encoding="utf-8") as f:
        edited = f.read()
    r = dpkg(["-i"] + deb)
    check(r.returncode == 0 and "schema version" in r.stdout,
          "upgrade: status %d, no migration: %s %s" % (r.returncode, r.stdout[-500:], r.stderr[-500:]))
    with open("/etc/default/zavelle-server", encoding="utf-8") as f:
        check(f.read() == edited, "the upgrade did not keep the edited /etc/default/zavelle-server")
    check(os.path.exists("/var/lib/zavelle/zavelle.sqlite"), "the upgrade lost the database")


def remove_and_purge():
    listed = {}
    for p in PACKAGES:
        listed[p] = run(["dpkg-query", "-L", p]).stdout.split("\n")
    conffiles = {"/etc/zavelle/server.json", "/etc/default/zavelle-server",
                 "/etc/logrotate.d/zavelle-server"}
    r = dpkg(["--remove"] + PACKAGES)
    check(r.returncode == 0, "dpkg --remove: " + r.stderr)
    left = [f for p in PACKAGES for f in listed[p]
            if f and os.path.lexists(f) and not os.path.isdir(f) and f not in conffiles]
    check(not left, "left after removal: %s" % left)
    check(all(os.path.exists(f) for f in conffiles), "removal took configuration files")
    check(os.path.exists("/var/lib/zavelle/zavelle.sqlite"), "removal took the database")
    r = dpkg(["--purge"] + PACKAGES)
    check(r.returncode == 0, "dpkg --purge: " + r.stderr)
    left = [f for f in sorted(conffiles) + ["/etc/zavelle", "/var/lib/zavelle", "/var/log/zavelle"]
            if os.path.lexists(f)]
    left += [f for p in PACKAGES for f in listed[p]
             if f and os.path.lexists(f) and not os.path.isdir(f)]
    left += [f for p in PACKAGES for f in listed[p]
             if f.startswith(("/usr/share/doc/zavelle", "/etc/zavelle")) and os.path.lexists(f)]
    left += [os.path.join(d, f) for top in ("/etc/systemd", "/var/lib/systemd")
             for d, _, files in os.walk(top) for f in files if "zavelle" in f]
    check(not left, "left after purge: %s" % sorted(set(left)))
    for p in PACKAGES:
        check(not run(["dpkg-query", "-W", "-f=${Status}", p]).stdout.strip().endswith(
            ("installed", "config-files")), "%s still known to dpkg after purge" % p)


def main():
    # An interrupted run purges too.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda *_: sys.exit("packages: terminated"))
    dist = sys.argv[1]
    debs = [d for p in PACKAGES for d in sorted(glob.glob(os.path.join(dist, p + "_*_amd64.deb")))]
    if not check(len(debs) == 3, "dist %s holds %s, want the three packages" % (dist, debs)):
        return 1
    lint(debs)
    if os.geteuid() != 0:
        check(False, "installing the packages needs root")
        return 1
    purge()  # what an earlier run may have left
    try:
        if install(debs):
            versions()
            manpages()
            desktop()
            if server():
                upgrade(debs)
            remove_and_purge()
    finally:
        r = purge()
        if r is not None and r.returncode != 0:
            check(False, "the final purge failed: " + r.stderr)
    if problems:
        print("packages: %d problem(s)" % len(problems))
        return 1
    print("packages: lintian, install, desktop, server, upgrade, removal and purge checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
