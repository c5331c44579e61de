crlf
crlf

last