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
and is listed once in SUBSYSTEMS below. Several subsystems may claim one (operation, interface)
when the request body tells them apart (stock and futures/options orders share their operation
codes): each handler returns NOT_MINE for a request it does not serve, and the next claimant in
SUBSYSTEMS order gets it. Two subsystems may not claim the same command. Operations that no
subsystem claims, or that every claimant passes on, get the echo reply.

order_book.py is not a subsystem: it holds the order books (orders, fills, batches) that
stock_trading and futopt_trading both keep.
"""

# What a handler returns for a request of its operation that another subsystem serves; defined
# before the subsystems are imported, since they use it.
NOT_MINE = object()

from . import condition, futopt_accounts, futopt_trading, login, stock_accounts, stock_trading  # noqa: E402

SUBSYSTEMS = (login, stock_trading, futopt_trading, stock_accounts, futopt_accounts, condition)


def _merged(attribute):
    merged = {}
    for subsystem in SUBSYSTEMS:
        table = getattr(subsystem, attribute, {})
        taken = merged.keys() & table.keys()
        if taken:
            raise RuntimeError(f"{subsystem.__name__}: {attribute} already claimed: {sorted(taken)}")
        merged.update(table)
    return merged



def _chained():
    claims = {}
    for subsystem in SUBSYSTEMS:
        for key, handler in getattr(subsystem, "HANDLERS", {}).items():
            claims.setdefault(key, []).append(handler)
    return claims


# {(operation, interface): [handler, ...]} in SUBSYSTEMS order.
HANDLERS = _chained()
COMMANDS = _merged("COMMANDS")
RESETS = [subsystem.reset for subsystem in SUBSYSTEMS if hasattr(subsystem, "reset")]
