#!/usr/bin/env python3
"""Builds, starts, fills and stops the real BBS servers of the kit beside the project
(../shared/realsites) for the real-site tests.

    realsites.py setup STATE.json     build (kept between runs), reset, start, load our content
    realsites.py cleanup STATE.json   stop every server and relay the state file names

Each server gets a relay (shaper.py) that makes its replies come as over a real network, in
pieces and late; the state names its port beside the server's, so that a test reaches the
server either way.

The state file tells the tests each running server's port, prefix and what the load wrote
(PREFIX/loaded.json); when the kit is absent or cannot run here it says why, and the tests
skip with that line.  Builds live under $VEXAL_REALSITES_PREFIX (default
/var/tmp/vexal-realsites), one prefix per server, so a machine that is kept builds once.
"""
import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
KIT = os.environ.get('VEXAL_REALSITES_KIT', os.path.join(os.path.dirname(ROOT), 'shared', 'realsites'))
PREFIX = os.environ.get('VEXAL_REALSITES_PREFIX', '/var/tmp/vexal-realsites')
SITES = ('kbs', 'ptt', 'dream')
sys.path.insert(0, HERE)
import content  # noqa: E402


def log(text):
    print('realsites: ' + text, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def run(args, limit, logfile):
    with open(logfile, 'ab') as out:
        return subprocess.run(args, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                              timeout=limit).returncode


def prepare(site, contentfile, state, errors):
    prefix = os.path.join(PREFIX, site)
    logfile = os.path.join(os.path.dirname(contentfile), site + '.log')
    script = lambda name: os.path.join(KIT, site, name)  # noqa: E731
    started = time.monotonic()
    try:
        if run(['bash', script('build.sh'), prefix], 1500, logfile) != 0:
            raise RuntimeError('build failed (see %s)' % logfile)
        stop_left_copy(script, prefix, logfile)
        if run(['bash', script('reset.sh'), prefix], 120, logfile) != 0:
            raise RuntimeError('reset failed (see %s)' % logfile)
        port = load(script, prefix, contentfile, logfile)
        try:
            shaper_pid, shaped_port = start_shaper(port, logfile)
        except (RuntimeError, OSError):
            run(['bash', script('stop.sh'), prefix], 60, logfile)  # nothing names it now
            raise
        state[site] = {'port': port, 'prefix': prefix,
                       'loaded': os.path.join(prefix, 'loaded.json'),
                       'home': os.path.join(prefix, 'home'),
                       'shaped_port': shaped_port, 'shaper_pid': shaper_pid}
        log('%s ready on 127.0.0.1:%d in %.1f s' % (site, port, time.monotonic() - started))
    except (RuntimeError, subprocess.TimeoutExpired, OSError) as e:
        errors[site] = str(e)
        log('%s: %s' % (site, e))


# Ports every copy of a server binds on 127.0.0.1 whatever its own port: KBS's miscd serves its
# user cache and its table of the users online there.  A second copy would find them taken and
# its sessions would talk to the first copy's daemons (logins turned away as if the site were
# full, users missing from the list online), so one copy runs on the machine at a time.
FIXED_PORTS = {'kbs': (60001, 60002)}
FIXED_PORT_WAIT = 600


def port_held(port):
    with socket.socket() as s:
        return s.connect_ex(('127.0.0.1', port)) == 0


def wait_fixed_ports(site):
    """Waits, bounded, until no other copy of the site's server holds its fixed ports."""
    ports = FIXED_PORTS.get(site, ())
    deadline = time.monotonic() + FIXED_PORT_WAIT
    said = False
    while any(port_held(p) for p in ports):
        if time.monotonic() > deadline:
            raise RuntimeError('another %s server on this machine holds 127.0.0.1:%s, which '
                               'every copy binds: one copy at a time'
                               % (site, ' and '.join(map(str, ports))))
        if not said:
            log('%s: waiting for another copy on this machine to stop' % site)
            said = True
        time.sleep(2)


def stop_left_copy(script, prefix, logfile):
    """Stops a copy a killed run left on this prefix, and forgets the kit's record of one that is
    gone.  The record names the copy's IPC namespace, and the kernel gives a freed namespace's
    number to the next one made: kept, it would name another server's daemons (another copy of
    KBS on this machine), which a stop would end and a start would take for this copy."""
    run_dir = os.path.join(prefix, 'run')
    try:
        port = int(open(os.path.join(run_dir, 'port')).read())
    except (OSError, ValueError):
        port = 0
    if port and port_held(port):
        run(['bash', script('stop.sh'), prefix], 60, logfile)
    for name in ('pids', 'ipcns', 'port'):
        try:
            os.unlink(os.path.join(run_dir, name))
        except OSError:
            pass


def load(script, prefix, contentfile, logfile, tries=3):
    """Starts the server on a free port and loads the content; returns the port.  A server
    turns its log-ins away on a very busy machine (the load of a parallel test run), and a load
    cut off that way leaves part of its work done: the home goes back and the load is tried
    again."""
    site = os.path.basename(prefix)
    for attempt in range(1, tries + 1):
        wait_fixed_ports(site)
        port = free_port()
        if run(['bash', script('start.sh'), prefix, str(port)], 90, logfile) != 0:
            raise RuntimeError('start failed (see %s)' % logfile)
        if run([sys.executable, script('content.py'), prefix, contentfile], 300, logfile) == 0:
            return port
        run(['bash', script('stop.sh'), prefix], 60, logfile)
        if attempt == tries or run(['bash', script('reset.sh'), prefix], 120, logfile) != 0:
            break
        log('%s: content load failed, trying again' % os.path.basename(prefix))
        time.sleep(5 * attempt)
    raise RuntimeError('content load failed (see %s)' % logfile)


def start_shaper(port, logfile):
    """Starts the relay to the server on port, in a session of its own so that it outlives the
    fixture's process (the cleanup stops it; it also ends by itself); returns its pid and port."""
    with open(logfile, 'ab') as out:
        relay = subprocess.Popen([sys.executable, os.path.join(HERE, 'shaper.py'), str(port)],
                                 stdout=subprocess.PIPE, stderr=out, stdin=subprocess.DEVNULL,
                                 start_new_session=True)
    line = relay.stdout.readline()
    relay.stdout.close()
    if not line.strip().isdigit():
        relay.kill()
        raise RuntimeError('the relay did not start (see %s)' % logfile)
    return relay.pid, int(line)


def stop_shaper(pid):
    """Ends the relay of that pid, when the process is still one (a pid can be taken again)."""
    try:
        with open('/proc/%d/cmdline' % pid, 'rb') as f:
            if b'shaper.py' not in f.read():
                return
        os.kill(pid, signal.SIGTERM)
    except (OSError, TypeError):
        pass


def stop_recorded(statefile, stop_servers):
    """Stops what a state file names: the relays, and the servers when asked."""
    try:
        state = json.load(open(statefile))
    except (OSError, ValueError):
        return
    for site in SITES:
        if site in state:
            stop_shaper(state[site].get('shaper_pid'))
            if stop_servers:
                run(['bash', os.path.join(KIT, site, 'stop.sh'), state[site]['prefix']], 60,
                    os.devnull)


def why_not():
    if not os.path.isdir(KIT):
        return 'the real-site kit (%s) is absent' % KIT
    if os.geteuid() != 0:
        return 'the real-site kit runs only as root'
    return None


def setup(statefile):
    os.makedirs(os.path.dirname(os.path.abspath(statefile)), exist_ok=True)
    stop_recorded(statefile, False)  # relays left by a killed run
    reason = why_not()
    if reason:
        json.dump({'skip': reason}, open(statefile, 'w'))
        log('skipping the real-site stage: ' + reason)
        return 0
    contentfile = os.path.join(os.path.dirname(os.path.abspath(statefile)), 'content.json')
    with open(contentfile, 'w', encoding='utf-8') as f:
        json.dump(content.content(), f, ensure_ascii=False)
    wanted = os.environ.get('VEXAL_REALSITES', ' '.join(SITES)).split()
    state, errors = {'content': contentfile, 'accounts': content.ACCOUNTS,
                     'board': content.BOARD, 'post_board': content.POST_BOARD,
                     'pager_board': content.PAGER_BOARD}, {}
    threads = [threading.Thread(target=prepare, args=(s, contentfile, state, errors)) for s in wanted]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    state['errors'] = errors
    with open(statefile, 'w') as f:
        json.dump(state, f, indent=1)
    # A server that did not come up fails the stage: its tests would only skip.
    return 1 if errors else 0


def cleanup(statefile):
    stop_recorded(statefile, True)
    return 0


if __name__ == '__main__':
    if len(sys.argv) != 3 or sys.argv[1] not in ('setup', 'cleanup'):
        sys.exit(__doc__)
    sys.exit((setup if sys.argv[1] == 'setup' else cleanup)(sys.argv[2]))
