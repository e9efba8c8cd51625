<html><head><title>Log in</title></head>
<body>
<p>Log in to share this story.</p>
<form id="login" method="post" action="/login.php">
<input id="email" name="email" value="">
<input name="pass" type="password" value="">
</form>
</body></html>
