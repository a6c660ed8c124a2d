import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { nextMenuPosition, useMenuFocus } from "./use-menu-focus";

function MenuButton() {
  const [open, setOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const onKeyDown = useMenuFocus(open, menu, trigger);
  return (
    <div>
      {open ? (
        <div role="menu" ref={menu} onKeyDown={onKeyDown}>
          {["One", "Two", "Three"].map((name) => (
            <button key={name} type="button" role="menuitem" onClick={() => setOpen(false)}>
              {name}
            </button>
          ))}
        </div>
      ) : null}
      <button type="button" ref={trigger} onClick={() => setOpen(!open)}>
        Menu
      </button>
      <button type="button">Elsewhere</button>
    </div>
  );
}

const focusedName = () => document.activeElement?.textContent;

afterEach(cleanup);

describe("a menu's keyboard focus", () => {
  it.each([
    ["ArrowDown", 0, 1],
    ["ArrowDown", 2, 0],
    ["ArrowDown", -1, 0],
    ["ArrowUp", 0, 2],
    ["ArrowUp", -1, 2],
    ["Home", 2, 0],
    ["End", 0, 2],
    ["Enter", 1, null],
  ])("%s from item %i goes to %s", (key, position, next) => {
    expect(nextMenuPosition(key, position, 3)).toBe(next);
  });

  it("moves into the menu on opening, walks with the arrows, and returns to the button after a pick", () => {
    render(<MenuButton />);
    const trigger = screen.getByRole("button", { name: "Menu" });
    trigger.focus();
    fireEvent.click(trigger);
    expect(focusedName()).toBe("One");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
    expect(focusedName()).toBe("Three");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(focusedName()).toBe("One");
    fireEvent.click(screen.getByRole("menuitem", { name: "Two" }));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it("leaves the focus where the person put it when the menu closes from elsewhere", () => {
    render(<MenuButton />);
    fireEvent.click(screen.getByRole("button", { name: "Menu" }));
    const elsewhere = screen.getByRole("button", { name: "Elsewhere" });
    elsewhere.focus();
    act(() => fireEvent.click(screen.getByRole("button", { name: "Menu" })));
    expect(document.activeElement).toBe(elsewhere);
  });
});
