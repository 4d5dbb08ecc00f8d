"""The folder a fixture script writes into (its first argument), and running
the image tools there."""
import os
import subprocess
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def run(command):
    """Runs a shell command in the folder; a failure leaves its output out."""
    try:
        subprocess.run(command, shell=True, cwd=out, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    except subprocess.CalledProcessError:
        pass
