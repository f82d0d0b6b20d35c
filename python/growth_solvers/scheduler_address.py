"""The address of a Dask scheduler, checked before any connection is tried:
a wrong one is refused at once, not after a connect timeout."""

import urllib.parse

# The protocols of Dask's addresses (PROTOCOL://HOST:PORT; a bare HOST:PORT is tcp).
_PROTOCOLS = ("tcp", "tls", "ws", "wss", "ucx")


class SchedulerAddressError(ValueError):
    """An address that is no Dask scheduler's, refused before any connection."""


def check_scheduler_address(address):
    """The address as given, or SchedulerAddressError saying what it lacks."""
    text = str(address)
    parts = urllib.parse.urlsplit(text if "://" in text else f"tcp://{text}")
    rule = "an address PROTOCOL://HOST:PORT (" + ", ".join(_PROTOCOLS) + "; port 1 to 65535)"
    try:
        port = parts.port
    except ValueError:
        port = -1
    if parts.scheme not in _PROTOCOLS or not parts.hostname or parts.path or parts.query or parts.fragment:
        raise SchedulerAddressError(f"--scheduler {text}: not {rule}")
    if port is None:
        raise SchedulerAddressError(f"--scheduler {text}: no port; {rule}")
    if not 1 <= port <= 65535:
        raise SchedulerAddressError(f"--scheduler {text}: the port is not 1 to 65535")
    return text
