export { videoTypePreference, videoPixels, recordingTimestamp, videoExtension, videoFileName } from './formats';
export type { VideoFormat } from './formats';
export { currentRecordingTarget, requestVideoFrame } from './target';
export type { RecordingTarget } from './target';
export type { AudioTapPoint } from './audio-tap';
export { startVideoRecorder, isVideoRecordingSupported, prepareVideoRecording } from './recorder';
export type { VideoRecorder } from './recorder';
export { saveVideo } from './save';
export type { ShellInvoke } from './save';
