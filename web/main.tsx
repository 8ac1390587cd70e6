import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './ui/styles.css';
// 1. Translations: registered and the language chosen here, before anything renders.
import './locales';
// 2. The platform flags are computed while this import is evaluated.
import { App, isMobile, suppressZoomGestures } from './ui';

// 3. The page stays at scale 1 from the first gesture on.
suppressZoomGestures();

// 4. The root view; 5. the App's own start-up (settings, engine, full screen off) runs when it mounts.
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

// The ads web API is a module of its own, fetched only where ads exist (mobile builds).
if (isMobile) {
  void import('../plugins/placard/api/index');
}
