#!/usr/bin/python3
"""Move by a stored position (Go To Position 1, then Return) and by clicks on the plan of the travel."""
from vorix_e2e import click_at, descendants, extents, pixel, pointer_to, run, settings_line, text_of, wait_for, xdotool

HOME = (0, 0, 0)
MARKER = (128, 0, 0)
POSITION_1 = (2500, -1500, 800)


def plan_geometry(s):
    """The plan's place on the screen and its scale, as a person measures them: the XY area starts 67
    pixels from the left and 22 from the top of the plan, is as tall as the plan less 100 pixels, and
    spans -12700 to 12700 µm; the Z strip lies 97 pixels right of the plot's size."""
    plan = s.find(s.window, "filler", "Stage plan")
    left, top, _, height = extents(plan)
    size = height - 100
    return left, top, size, 25400 // size


def desired_panes(s):
    """The status bar's Desired Position values, X, Y and Z, as shown."""
    bar = wait_for("the status bar", lambda: next(
        (acc.parent for acc in descendants(s.window)
         if acc.getRoleName() == "label" and (acc.name or "").startswith("Desired Position:")), None))
    texts = [text_of(acc).strip() for acc in bar if acc is not None]
    start = next(i for i, text in enumerate(texts) if text.startswith("Desired Position:"))
    return texts[start + 1], texts[start + 3], texts[start + 5]


def point_at(s, px, py, shown):
    """Rests the pointer on plan pixel (px, py) and waits until the status bar shows `shown`."""
    left, top, _, _ = plan_geometry(s)
    pointer_to(left + px, top + py)
    wait_for(f"the Desired Position panes to show {shown}", lambda: desired_panes(s) == shown)


def scenario(s):
    with s.step("start Vorix with position 1 stored"):
        presets = (HOME, POSITION_1, (0, 0, 0), (0, 0, 0), (0, 0, 0))
        s.start_vorix("--simulate", "--speed-factor", "20", settings=settings_line(presets=presets))
        s.wait_position(HOME)
        s.expect(desired_panes(s) == ("undefined",) * 3, f"the Desired Position panes show {desired_panes(s)}")

    with s.step("press Go To Position 1"):
        before = s.replies()
        s.press(s.window, "Go To Position 1")
        s.wait_moved(before, POSITION_1)
        s.screenshot("at_position_1")

    with s.step("press Return: back where the stage was before"):
        before = s.replies()
        s.press(s.window, "Return")
        s.wait_moved(before, HOME)

    _, _, size, scale = plan_geometry(s)
    # A quarter in from the left and three quarters down: X and Y change, Z stays.
    px, py = 67 + size // 4, 22 + 3 * size // 4
    target_x, target_y = (px - 67) * scale - 12700, (py - 22) * scale - 12700
    with s.step(f"point at the plan: the status bar shows X {target_x}, Y {target_y}"):
        point_at(s, px, py, (str(target_x), str(target_y), "undefined"))
        s.screenshot("pointing_xy")
    with s.step("click there: the stage moves to the point shown, Z unchanged"):
        before = s.replies()
        xdotool("click", 1)
        s.wait_moved(before, (target_x, target_y, HOME[2]))
        pointer_to(1270, 1010)  # off the plan, so that the pointer hides nothing of the marker
        shot = s.screenshot("clicked_xy")
    with s.step("the marker's cross is drawn at the point clicked, and gone from where the stage was"):
        left, top, _, _ = plan_geometry(s)
        # The horizontal arm runs from 6 pixels left of the cross's centre to 5 right of it.
        for x, y in ((px - 3, py), (px + 3, py), (px, py - 3), (px, py + 3)):
            s.expect(pixel(shot, left + x, top + y) == MARKER, f"no marker colour at {x}, {y} of the plan")
        centre_x = 67 + 12700 // scale
        centre_y = 22 + 12700 // scale
        s.expect(pixel(shot, left + centre_x - 3, top + centre_y) != MARKER, "the old marker is still drawn")

    # The middle of the Z strip's width, near its top: only Z changes.
    zx, zy = size + 97 + size // 36, 22 + size // 8
    target_z = (zy - 22) * scale - 12700
    with s.step(f"point at the Z strip: the status bar shows Z {target_z}"):
        point_at(s, zx, zy, (str(target_x), str(target_y), str(target_z)))
    with s.step("click there: only Z moves"):
        before = s.replies()
        xdotool("click", 1)
        s.wait_moved(before, (target_x, target_y, target_z))
        s.screenshot("clicked_z")

    with s.step("a click outside the plan moves nothing"):
        before = s.replies()
        left, top, _, _ = plan_geometry(s)
        click_at(left + 20, top + size + 60)
        s.press(s.window, "Update Displayed Coordinates")
        s.wait_moved(before, (target_x, target_y, target_z))


run("move_preset_and_plan", scenario)
