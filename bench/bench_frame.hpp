// Shared by the two start-up benchmark programs: the document-start script that reports
// the page's first animation frame through a script message handler "benchFrame".
#pragma once

inline constexpr const char* kFirstFrameScript =
    "requestAnimationFrame(() => window.webkit.messageHandlers.benchFrame.postMessage('frame'));";
inline constexpr const char* kFirstFrameHandler = "benchFrame";
