import "./page-loading.css";

/**
 * Stands in for a page while its code arrives on the first visit. It keeps the page's
 * background and shows its word only after a noticeable wait, so a quick load does not flash.
 */
export function PageLoading({ fullWindow = false }: { fullWindow?: boolean }) {
  return (
    <div className="kavri-page-loading" data-full-window={fullWindow ? "true" : undefined} aria-busy="true">
      <p className="kavri-page-loading-text" role="status">
        Loading…
      </p>
    </div>
  );
}
