<?php
/**
 * Runs one site owner's setting inside the demo WordPress, from the command
 * line, and prints what the plugin answered as JSON; for the settings a test
 * must not change on the shared running site.
 *
 *   php tests/site/in_wordpress.php prune <cache folder>   the cache quota (1 MB) is kept by WP-Cron's prune
 *   php tests/site/in_wordpress.php refused-role <user> <password>
 *   php tests/site/in_wordpress.php no-guest-comments <post id>
 */

$kivora_mode = $argv[1] ?? '';
if ( 'prune' === $kivora_mode ) {
	// Defined before WordPress reads the site's configuration, so these win.
	define( 'KIVORA_TTS_CACHE_DIR', $argv[2] );
	define( 'KIVORA_TTS_CACHE_MB', 1 );
}
if ( 'no-guest-comments' === $kivora_mode ) {
	define( 'KIVORA_GUEST_COMMENTS', false );
}
require dirname( __DIR__, 2 ) . '/site/demo/bootstrap.php';
$_SERVER['REMOTE_ADDR'] = '127.0.0.1';
error_reporting( E_ALL & ~E_WARNING & ~E_NOTICE );
require '/usr/share/wordpress/wp-load.php';

function kivora_rest( $method, $route, $params ) {
	$request = new WP_REST_Request( $method, $route );
	foreach ( $params as $key => $value ) {
		$request->set_param( $key, $value );
	}
	// As the REST server's own serve_request() would pass it on.
	$response = apply_filters( 'rest_post_dispatch', rest_ensure_response( rest_do_request( $request ) ), rest_get_server(), $request );
	return array(
		'status' => $response->get_status(),
		'body'   => rest_get_server()->response_to_data( $response, false ),
	);
}

switch ( $kivora_mode ) {
	case 'prune':
		do_action( 'kivora_speech_prune' );
		echo wp_json_encode( array( 'done' => true ) );
		break;
	case 'refused-role':
		add_filter(
			'kivora_refused_roles',
			function () {
				return array( 'author' );
			}
		);
		echo wp_json_encode( kivora_rest( 'POST', '/kivora/v1/login', array( 'username' => $argv[2], 'password' => $argv[3] ) ) );
		break;
	case 'no-guest-comments':
		echo wp_json_encode(
			kivora_rest(
				'POST',
				'/wp/v2/comments',
				array(
					'post'        => (int) $argv[2],
					'content'     => 'تعليق ضيف والتعليقات مغلقة للضيوف',
					'author_name' => 'زائر',
				)
			)
		);
		break;
	default:
		fwrite( STDERR, "in_wordpress: unknown mode\n" );
		exit( 2 );
}
