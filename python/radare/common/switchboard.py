"""Passes the libraries' messages on to whoever has subscribed to them.

    switchboard.subscribe("new progress", lambda id: watch(progress.findProgressByID(id)))

A subscriber runs on the sending thread, and its exception ends the operation that sent the message.
"""
from __future__ import absolute_import

_subscribers = {}  # message name -> callables, in the order of subscription


def subscribe(name, subscriber):
    """From now on `subscriber` is called with the arguments of each message of that name."""
    _subscribers.setdefault(name, []).append(subscriber)


def unsubscribe(name, subscriber):
    _subscribers[name].remove(subscriber)


def deliver(message):
    """What the libraries call, with a bare name or a ZEMMessage."""
    name, arguments = (message, []) if isinstance(message, str) else (message.name(), list(message))
    for subscriber in list(_subscribers.get(name, [])):
        subscriber(*arguments)
