import type { CSSProperties } from "react";
import { Outlet, useLocation } from "react-router-dom";
import { useUiStateStore } from "../frame/store/ui-state-store";
import { FrameBrand } from "../frame/sidebar/frame-brand";
import { FrameFooter } from "../frame/sidebar/frame-footer";
import { NavigationLinks } from "../frame/sidebar/navigation-links";
import { useDropUnavailableCurrentProfile } from "../frame/profiles/use-drop-unavailable-profile";
import { useSearchShortcut } from "../frame/search/use-search-shortcut";
import { SearchPalette } from "../frame/search/search-palette";
import { SkipLinks } from "../frame/shared/skip-links";
import { mainContentId } from "../frame/shared/skip-targets";
import { ChatDeletionDialog } from "../frame/sidebar/chat-deletion-dialog";
import { clampNavWidth } from "../frame/sidebar/nav-width";
import { ResizeHandle } from "../frame/sidebar/resize-handle";
import { SidebarChats } from "../frame/sidebar/sidebar-chats";
import { FirstRunWizardHost } from "../frame/wizard/first-run-wizard-host";
import { RunFollowerHost } from "../workspace/run/run-follower-host";
import "./app-frame.css";

/** The sidebar column beside the routed page, shared by every route but the runner window. */
export function AppFrame() {
  const collapsed = useUiStateStore((state) => state.navCollapsed);
  const navWidth = useUiStateStore((state) => state.navWidth);
  const currentUserId = useUiStateStore((state) => state.currentUserId);
  const onWorkspace = useLocation().pathname === "/workspace";
  useSearchShortcut(onWorkspace && currentUserId !== "");
  useDropUnavailableCurrentProfile();

  const style = collapsed ? undefined : ({ "--kavri-nav-width": `${clampNavWidth(navWidth)}px` } as CSSProperties);
  return (
    <div className="kavri-frame" data-collapsed={collapsed ? "true" : "false"} style={style}>
      <SkipLinks toPrompt={onWorkspace} />
      <aside className="kavri-nav kavri-chrome">
        <FrameBrand collapsed={collapsed} />
        <NavigationLinks collapsed={collapsed} />
        <div className="kavri-nav-section">{onWorkspace ? <SidebarChats collapsed={collapsed} /> : null}</div>
        <FrameFooter collapsed={collapsed} />
        {collapsed ? null : <ResizeHandle />}
      </aside>
      <main className="kavri-main" id={mainContentId} tabIndex={-1}>
        <Outlet />
      </main>
      <RunFollowerHost />
      <ChatDeletionDialog />
      <FirstRunWizardHost />
      <SearchPalette />
    </div>
  );
}
