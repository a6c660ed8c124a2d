import { useLocation, useRoutes } from "react-router-dom";
import { PageFailureBoundary } from "./page-failure-boundary";
import { routeTable } from "./route-table";

/** The route table drawn under whichever router holds the location. */
export function RoutedPages() {
  const pathname = useLocation().pathname;
  const routed = useRoutes(routeTable);
  return <PageFailureBoundary resetKey={pathname}>{routed}</PageFailureBoundary>;
}
