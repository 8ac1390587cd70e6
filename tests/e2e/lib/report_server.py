# A local server for a page in a browser: it serves the folder it runs in, keeps the one
# report the page posts in the file named by its argument, then ends. Prints its port.
import http.server, os, sys, threading
out = sys.argv[1]
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('content-length', 0)))
        with open(out + '.part', 'wb') as f: f.write(body)
        os.rename(out + '.part', out)
        self.send_response(204); self.end_headers()
        threading.Thread(target=self.server.shutdown).start()
    def log_message(self, *args): pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
