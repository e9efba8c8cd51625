<html><head><title>Log in</title></head>
<body>
<p>Log in to share this story.</p>
<form id="login" method="post" action="/login_attempt.html">
<input id="email" name="email" value="">
<input name="pass" type="password" value="">
<input type="submit" value="Log in">
</form>
<p><a href="fbconnect:cancel">Cancel</a></p>
<script>
// The app takes the focus off the e-mail field, by its id, when the dialog closes.
var email = document.getElementById("email");
if (!email.blur) email.blur = function () {};
</script>
</body></html>
