"""The operations the fake serves, one module per subsystem.

A subsystem module declares
  HANDLERS   {(operation, interface): handler}; the interface is "" for requests without
             "_intf". handler(svc, conn, oprn, body) returns the reply body, or raises
             protocol.Refusal for a refusal reply; reports to push after the reply go to
             svc.outbox as (personal ID, frame) pairs.
  COMMANDS   (optional) {name: async command(svc, args)} for the control port; a command returns
             the fields of its reply, or raises protocol.CommandError.
  reset(svc) (optional) puts the subsystem's state on the service; called at start and by the
             reset command.
and is listed once in SUBSYSTEMS below. Two subsystems may not claim the same operation or
command. Operations that no subsystem claims get the echo reply.
"""

from . import login, stock_trading

SUBSYSTEMS = (login, stock_trading)


def _merged(attribute):
    merged = {}
    for subsystem in SUBSYSTEMS:
        table = getattr(subsystem, attribute, {})
        taken = merged.keys() & table.keys()
        if taken:
            raise RuntimeError(f"{subsystem.__name__}: {attribute} already claimed: {sorted(taken)}")
        merged.update(table)
    return merged


HANDLERS = _merged("HANDLERS")
COMMANDS = _merged("COMMANDS")
RESETS = [subsystem.reset for subsystem in SUBSYSTEMS if hasattr(subsystem, "reset")]
