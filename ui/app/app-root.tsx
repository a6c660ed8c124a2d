import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { useState } from "react";
import { HashRouter } from "react-router-dom";
import { ThemeApplier } from "../frame/theme/theme-applier";
import { RoutedPages } from "./routed-pages";

/**
 * The page root: one query cache, the theme applier, and the router. The plain hash
 * router is enough (no route loads data), and the data router would add 14 kB to the first script.
 */
export function AppRoot() {
  const [queryClient] = useState(() => new QueryClient());
  return (
    <QueryClientProvider client={queryClient}>
      <ThemeApplier />
      <HashRouter>
        <RoutedPages />
      </HashRouter>
    </QueryClientProvider>
  );
}
