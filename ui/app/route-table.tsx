import { lazy, Suspense, type ReactNode } from "react";
import { Navigate, type RouteObject } from "react-router-dom";
import { AppFrame } from "./app-frame";
import { PageLoading } from "./page-loading";
import { runButtonFor } from "../runner/run-button";
import { CodeBlockActionsContext } from "../workspace/markdown/code-block-actions";
import { WorkspacePage } from "../workspace/workspace-page";

// Only the Workspace ships in the first script: the other pages load on their first visit.
const SettingsPage = lazy(() => import("../settings/settings-page").then((page) => ({ default: page.SettingsPage })));
const DiscoveryPage = lazy(() =>
  import("../discovery/discovery-page").then((page) => ({ default: page.DiscoveryPage })),
);
const DiagnosticsPage = lazy(() =>
  import("../diagnostics/diagnostics-page").then((page) => ({ default: page.DiagnosticsPage })),
);
const RunnerPage = lazy(() => import("../runner/runner-page").then((page) => ({ default: page.RunnerPage })));

function loadedOnVisit(page: ReactNode, fullWindow = false) {
  return <Suspense fallback={<PageLoading fullWindow={fullWindow} />}>{page}</Suspense>;
}

const toWorkspace = <Navigate to="/workspace" replace />;

// The Workspace's code blocks get the runner's Run button here, so neither page imports the other.
const workspaceWithRunButtons = (
  <CodeBlockActionsContext.Provider value={runButtonFor}>
    <WorkspacePage />
  </CodeBlockActionsContext.Provider>
);

export const routeTable: RouteObject[] = [
  { path: "/runner/:token", element: loadedOnVisit(<RunnerPage />, true) },
  {
    path: "/",
    element: <AppFrame />,
    children: [
      { index: true, element: toWorkspace },
      { path: "workspace", element: workspaceWithRunButtons },
      { path: "discovery", element: loadedOnVisit(<DiscoveryPage />) },
      { path: "advanced", element: loadedOnVisit(<DiagnosticsPage />) },
      { path: "settings", element: loadedOnVisit(<SettingsPage />) },
    ],
  },
  { path: "*", element: toWorkspace },
];
