<html><head><title>Publish Story</title></head>
<body>
<p>Share this story on your wall.</p>
<form id="publish" method="post" action="/connect/published.html">
<input type="submit" value="Publish">
</form>
<p><a href="fbconnect:cancel">Skip</a></p>
</body></html>
