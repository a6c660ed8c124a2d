import { useQueryClient } from "@tanstack/react-query";
import { ChevronDown, Lock, LockOpen, Settings, User } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import type { ProfileRecord } from "../../api/profiles";
import { useSearchPaletteState } from "../search/search-palette-state";
import { useProfileList } from "../status/frame-queries";
import { useUiStateStore } from "../store/ui-state-store";
import { switchProfile } from "../profiles/profile-switch";
import { openProfileSettings } from "../profiles/profile-settings-route";
import { isLocked, visibleProfiles } from "../profiles/visible-profiles";
import { useMenuFocus } from "../shared/use-menu-focus";
import { profileAvatar, profileIcon, profileItemMark, profileTriggerLine } from "./profile-menu";
import "./profile-switcher.css";

const icons = { locked: Lock, unlocked: LockOpen, person: User };

/** The sidebar footer's profile switcher: change profile, unlock in Settings, manage profiles. */
export function ProfileSwitcher() {
  const currentUserId = useUiStateStore((state) => state.currentUserId);
  const profileList = useProfileList();
  const profiles = visibleProfiles(profileList.data);
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const onMenuKeyDown = useMenuFocus(open, menuRef, triggerRef);
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const currentRecord = profiles.find((profile) => profile.user_id === currentUserId);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    window.addEventListener("pointerdown", onPointerDown);
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("pointerdown", onPointerDown);
      window.removeEventListener("keydown", onKeyDown);
    };
  }, [open]);

  const pick = (profile: ProfileRecord) => {
    setOpen(false);
    if (isLocked(profile)) {
      useSearchPaletteState.getState().closePalette();
      openProfileSettings(navigate);
      return;
    }
    void switchProfile(queryClient, profile.user_id);
  };

  return (
    <div className="profile-switcher" ref={rootRef}>
      {open ? (
        <div
          className="profile-menu kavri-panel"
          role="menu"
          aria-label="Profiles"
          ref={menuRef}
          onKeyDown={onMenuKeyDown}
        >
          {profiles.length === 0 ? (
            <p className="profile-menu-empty">No profiles yet. Create one in Settings.</p>
          ) : (
            profiles.map((profile) => {
              const Icon = icons[profileIcon(profile)];
              const mark = profileItemMark(profile, currentUserId);
              return (
                <button
                  key={profile.user_id}
                  type="button"
                  role="menuitem"
                  className="kavri-item profile-menu-item"
                  data-active={profile.user_id === currentUserId ? "true" : "false"}
                  onClick={() => pick(profile)}
                >
                  <Icon size={13} aria-hidden="true" />
                  <span className="profile-menu-name">{profile.user_id}</span>
                  {mark ? <span className="profile-menu-mark">{mark}</span> : null}
                </button>
              );
            })
          )}
          <div className="profile-menu-divider" role="separator" />
          <button
            type="button"
            role="menuitem"
            className="kavri-item profile-menu-item"
            onClick={() => {
              setOpen(false);
              openProfileSettings(navigate);
            }}
          >
            <Settings size={13} aria-hidden="true" />
            <span className="profile-menu-name">Manage profiles</span>
          </button>
        </div>
      ) : null}
      <button
        type="button"
        ref={triggerRef}
        className="kavri-item profile-trigger"
        title="Switch profile"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => {
          // A profile made or locked elsewhere shows up as soon as the menu opens.
          if (!open) void profileList.refetch();
          setOpen(!open);
        }}
      >
        <span className="profile-avatar" aria-hidden="true">
          {profileAvatar(currentUserId)}
        </span>
        <span className="profile-trigger-text">
          <span className="profile-trigger-name">{currentUserId || "No profile"}</span>
          <span className="profile-trigger-line">
            {profileTriggerLine(currentUserId === "" ? undefined : currentRecord)}
          </span>
        </span>
        <ChevronDown size={14} aria-hidden="true" />
      </button>
    </div>
  );
}
