#!/usr/bin/env python3
"""Both windows: titles, sizes, positions and the overlay's window properties, on a
1920-wide screen and on a 1280-wide one."""
from support import Desktop, Program, check, main, wait_for


def check_screen(size, overlay_x):
    with Desktop(size=size) as d, Program(d) as p:
        wins = p.started()
        main_id, overlay_id = wins["main"]["xid"], wins["overlay"]["xid"]

        props = d.xprop(main_id)
        check('_NET_WM_NAME(UTF8_STRING) = "VORN ZELK"' in props, f"{size}: the main window is titled VORN ZELK")
        x, y, w, h, depth, state = wait_for(lambda: (g := d.geometry(main_id))[5] == "IsViewable" and g,
                                            "the main window to show")
        check((w, h) == (420, 640), f"{size}: the main window is 420x640 (got {w}x{h})")

        props = d.xprop(overlay_id)
        check('_NET_WM_NAME(UTF8_STRING) = "VORN ZELK Overlay"' in props, f"{size}: the overlay is titled VORN ZELK Overlay")
        g = wait_for(lambda: (g := d.geometry(overlay_id))[5] == "IsViewable" and g[:2] == (overlay_x, 24) and g,
                     f"the overlay at ({overlay_x}, 24)", timeout=10)
        x, y, w, h, depth, state = g
        check((x, y, w, h) == (overlay_x, 24, 380, 640), f"{size}: the overlay is 380x640 at ({overlay_x}, 24)")
        check(depth == 32, f"{size}: the overlay has an RGBA visual (depth {depth})")
        state_line = next((l for l in props.splitlines() if l.startswith("_NET_WM_STATE(ATOM)")), "")
        check("_NET_WM_STATE_ABOVE" in state_line, f"{size}: the overlay stays above ({state_line})")
        check("_NET_WM_STATE_SKIP_TASKBAR" in state_line, f"{size}: the overlay is not in the taskbar")
        motif = next((l for l in props.splitlines() if l.startswith("_MOTIF_WM_HINTS")), "")
        fields = [int(v, 16) for v in motif.split("=")[-1].split(",")] if motif else []
        check(len(fields) >= 3 and fields[0] & 2 and fields[2] == 0, f"{size}: the overlay has no frame ({motif})")
        check("_NET_WM_USER_TIME(CARDINAL) = 0" in props, f"{size}: the overlay takes no focus when mapped")
        # The overlay is its own top-level: its frame is not the main window's.
        check(main_id != overlay_id, f"{size}: two separate windows")


def test():
    check_screen("1920x1080", 1920 - 404)
    check_screen("1280x720", 1280 - 404)


if __name__ == "__main__":
    main(test)
