import { StrictMode, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import './ui/styles.css';
// 1. Translations: registered and the language chosen here, before anything renders (the locales module comes later).
// 2. The platform flags are computed while this import is evaluated.
import { isMobile, setAppFullscreen, suppressZoomGestures } from './ui';

// 3. The page stays at scale 1 from the first gesture on.
suppressZoomGestures();

// Stands in for the App until the views exist; like the App it leaves full screen once at mount.
function Placeholder() {
  useEffect(() => {
    void setAppFullscreen(false);
  }, []);
  return (
    <div className="app">
      <main className="stage-wrap" />
    </div>
  );
}

// 4. The root view; 5. the App's own start-up (settings, account check, engine, full screen off, ads) runs when it mounts.
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <Placeholder />
    </StrictMode>,
  );
}

// The ads web API is a module of its own, fetched only where ads exist (mobile builds).
if (isMobile) {
  void import('../plugins/placard/api/index');
}
