<?xml version="1.0" encoding="UTF-8"?>
<auth_getSession_response><session_key>example-session-key</session_key><uid>1001</uid><expires>0</expires><secret>example-session-secret</secret></auth_getSession_response>
