// Lints the web application, its tests, benchmarks, tools and end-to-end helpers.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

export default tseslint.config(
  { ignores: ['dist/**', 'build/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx,js,mjs}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
      // An empty catch must say why the error means nothing there.
      'no-empty': ['error', { allowEmptyCatch: false }],
    },
  },
  { files: ['web/**', 'plugins/placard/api/**', 'tests/e2e/**/*.js'], languageOptions: { globals: globals.browser } },
  {
    // Page scripts of the end-to-end cases share the helpers of tests/e2e/lib/page.js.
    files: ['tests/e2e/cases/**/*.js', 'tests/e2e/practice/**/*.js'],
    languageOptions: { globals: { wait: 'readonly', until: 'readonly', $: 'readonly', chooseDemo: 'readonly', press: 'readonly', steady: 'readonly' } },
  },
  { files: ['bench/**', 'tools/**', 'tests/**/*.{ts,mjs}', '*.{js,ts}'], languageOptions: { globals: globals.node } },
);
