import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './ui/styles.css';
// Imported before the views: the translations are registered and the language chosen before anything renders.
import './locales';
// The platform flags are computed while this import is evaluated, so they hold from the first render on.
import { App } from './ui';
import { suppressZoomGestures } from './platform';

// A pinch or a double tap would scale the whole page; it stays at scale 1 from the first gesture on.
suppressZoomGestures();

// The App's own start-up (settings, engine, full screen off) runs when it mounts.
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
